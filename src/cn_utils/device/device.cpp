/*
 * Keeps the process's key devices in a map owned by one lazily created registry. The free
 * functions take the mutex, obtain the registry through instance_locked and forward to its
 * methods, which do no locking themselves. The mutex covers the lookup only: a returned device
 * reference is used after the lock is released and dies with the registry.
 */
#include <cn_utils/device/device.h>

#include <cn_utils/common/cn_log.h>
#include <cn_utils/device/device_default.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace hw {

// Adds through the member add_device, not the locking free function, because instance_locked runs
// this with the non-recursive mutex already held.
device_registry::device_registry() { core::register_default_device(*this); }

device_registry::~device_registry() = default;

bool device_registry::add_device(const std::string& name, std::unique_ptr<device>&& dev)
{
    if (devices.count(name) != 0) return false;
    devices.emplace(name, std::move(dev));
    return true;
}

device& device_registry::get_device(const std::string& descriptor)
{
    // Without a colon, find gives npos and substr keeps the whole descriptor.
    const std::string key = descriptor.substr(0, descriptor.find(':'));
    const auto it = devices.find(key);
    if (it != devices.end() && it->second) return *it->second;

    cnsupport::log_record(cnsupport::log_level::error, "default",
                          "Device not found in registry: '" + descriptor + "'. Known devices: ");
    for (const auto& entry : devices) {
        cnsupport::log_record(cnsupport::log_level::error, "default", " - " + entry.first);
    }
    throw std::runtime_error("device not found: " + descriptor);
}

namespace {

std::mutex& registry_mutex()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<device_registry>& registry_slot()
{
    static std::unique_ptr<device_registry> slot;
    return slot;
}

void release_device_registry() { device_registry_instance(true); }

// REQUIRES registry_mutex().
device_registry& instance_locked()
{
    static std::once_flag exit_hook;
    std::unique_ptr<device_registry>& slot = registry_slot();
    if (!slot) {
        slot = std::make_unique<device_registry>();
        // Registered once, even when a cleared registry is built again: the hook reads the slot at
        // exit and so releases the registry current then. The slot is constructed before this
        // registration, so it is destroyed after the hook has run.
        std::call_once(exit_hook, [] { std::atexit(release_device_registry); });
    }
    return *slot;
}

} // namespace

device_registry* device_registry_instance(bool clear)
{
    std::lock_guard<std::mutex> lock(registry_mutex());
    if (clear) {
        registry_slot().reset();
        return nullptr;
    }
    return &instance_locked();
}

// The lookups and additions hold the registry lock, so a device added later
// never races with a lookup on another thread.
device& get_device(const std::string& descriptor)
{
    std::lock_guard<std::mutex> lock(registry_mutex());
    return instance_locked().get_device(descriptor);
}

bool add_device(const std::string& name, std::unique_ptr<device>&& dev)
{
    std::lock_guard<std::mutex> lock(registry_mutex());
    return instance_locked().add_device(name, std::move(dev));
}

} // namespace hw
