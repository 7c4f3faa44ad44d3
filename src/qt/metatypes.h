// The types the GUI passes through queued connections beside Qt's own:
// an answer pointer, amounts, and code to run on the GUI thread. The
// program entry registers them before any queued connection is made.
#ifndef YELT_QT_METATYPES_H
#define YELT_QT_METATYPES_H

#include <functional>

#include <QMetaType>

#include <util/amount.h>

Q_DECLARE_METATYPE(bool*)
Q_DECLARE_METATYPE(CAmount)
Q_DECLARE_METATYPE(std::function<void()>)

#endif
