#pragma once
// Routes every Qt log message into the shared log writer sLog: debug as DBG, info as INF, warnings
// as WRN, critical and fatal as ERR. Once the writer is gone (program end) messages go to standard
// error instead.

#include <QtGlobal>

namespace LogRouting
{
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
void install();
// Deletes sLog; later messages go to standard error.
void closeLog();
}
