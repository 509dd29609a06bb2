/*
 * Hands each Qt message to sLog at the matching level until closeLog() raises an atomic flag,
 * after which, or while sLog is null, text goes to standard error.
 */
#include "yarvik/services/LogRouting.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdio>

#include "common/LogUtility.h"

namespace LogRouting
{
namespace
{
std::atomic<bool> sLogClosed{false};
}

void messageHandler(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (sLogClosed.load() || !sLog)
    {
        std::fprintf(stderr, "%s\n", utf8.constData());
        return;
    }
    // Written through "%s": a '%' in a Qt message is text, not a directive.
    switch (type)
    {
    case QtDebugMsg: sLog->Debug("%s", utf8.constData()); break;
    case QtInfoMsg: sLog->Info("%s", utf8.constData()); break;
    case QtWarningMsg: sLog->Warn("%s", utf8.constData()); break;
    case QtCriticalMsg:
    case QtFatalMsg: sLog->Error("%s", utf8.constData()); break;
    default: break;
    }
}

void install() { qInstallMessageHandler(messageHandler); }

void closeLog()
{
    // Raised before the writer is closed, so a message arriving from here on takes the standard
    // error branch. Needs a non-null sLog.
    sLogClosed = true;
    sLog->Close();
    sLog = nullptr;
}
}
