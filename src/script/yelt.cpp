#include <script/script.h>

#include <crypto/hash160.h>

#include <string>

const std::string YELT_DISPLAY_NAME_KEY = "_YELT_NAME_";

namespace {

bool IsDropRunOp(ScriptOpcode op) { return op == OP_2DROP || op == OP_DROP || op == OP_NOP; }

} // namespace

CYeltScript::CYeltScript(const CScript& script) : m_address(script)
{
    CScript::const_iterator pc = script.begin();
    ScriptOpcode candidate;
    ScriptOpcode op;
    std::vector<unsigned char> data;
    if (!script.ReadOp(pc, candidate, data)) return;

    // The arguments: pushes up to the first drop-run opcode.
    std::vector<std::vector<unsigned char>> args;
    while (true) {
        if (!script.ReadOp(pc, op, data)) return;
        if (op <= OP_PUSHDATA4) {
            args.push_back(data);
            continue;
        }
        if (IsDropRunOp(op)) break;
        return;
    }
    // Skip the drop run; the first other operation is read too, so the cut
    // below lands one byte before where that read left pc.
    while (IsDropRunOp(op)) {
        if (!script.ReadOp(pc, op)) break;
    }

    const bool two_args = candidate == OP_YELT_NAMESPACE || candidate == OP_YELT_DELETE;
    const bool well_formed = (two_args && args.size() == 2) || (candidate == OP_YELT_PUT && args.size() == 3);
    if (!well_formed) return;

    // Every node must cut the address script at this same byte, one before
    // the read position, even where that lands inside a push: the consensus
    // checks, the classifier and ownership all read it.
    m_opcode = candidate;
    m_args = std::move(args);
    m_address = CScript(pc - 1, script.end());
}

namespace {

CScript WithAddress(CScript prefix, const CScript& addressScript)
{
    prefix.insert_range(prefix.end(), addressScript.begin(), addressScript.end());
    return prefix;
}

} // namespace

CScript CYeltScript::BuildNamespace(const CScript& addressScript, const std::vector<unsigned char>& namespaceId,
                                    const std::vector<unsigned char>& displayName)
{
    CScript s;
    s << OP_YELT_NAMESPACE;
    s.PushData(namespaceId).PushData(displayName);
    s << OP_2DROP;
    return WithAddress(std::move(s), addressScript);
}

CScript CYeltScript::BuildPut(const CScript& addressScript, const std::vector<unsigned char>& namespaceId,
                              const std::vector<unsigned char>& key, const std::vector<unsigned char>& value)
{
    CScript s;
    s << OP_YELT_PUT;
    s.PushData(namespaceId).PushData(key).PushData(value);
    s << OP_2DROP << OP_DROP;
    return WithAddress(std::move(s), addressScript);
}

CScript CYeltScript::BuildDelete(const CScript& addressScript, const std::vector<unsigned char>& namespaceId,
                                 const std::vector<unsigned char>& key)
{
    CScript s;
    s << OP_YELT_DELETE;
    s.PushData(namespaceId).PushData(key);
    s << OP_2DROP;
    return WithAddress(std::move(s), addressScript);
}

std::vector<unsigned char> DeriveNamespaceId(const uint256& txid, uint32_t index,
                                             const std::vector<unsigned char>& namespacePrefix, bool appendIndex)
{
    std::vector<unsigned char> data(txid.begin(), txid.end());
    if (appendIndex) {
        // The index as a signed 32-bit number in decimal, no terminator.
        const std::string digits = std::to_string(static_cast<int32_t>(index));
        data.insert(data.end(), digits.begin(), digits.end());
    }
    unsigned char hash[HASH160_SIZE];
    Hash160(data.data(), data.size(), hash);
    std::vector<unsigned char> id = namespacePrefix;
    id.insert(id.end(), hash, hash + HASH160_SIZE);
    return id;
}

CScript CYeltScript::RebuildNamespaceScript(const CScript& script, const uint256& txid, uint32_t index,
                                            std::vector<unsigned char>& namespaceId,
                                            const std::vector<unsigned char>& namespacePrefix, bool appendIndex)
{
    const CYeltScript parsed(script);
    assert(parsed.IsNamespaceOp());
    namespaceId = DeriveNamespaceId(txid, index, namespacePrefix, appendIndex);
    return BuildNamespace(parsed.GetAddressScript(), namespaceId, parsed.GetDisplayNameArg());
}
