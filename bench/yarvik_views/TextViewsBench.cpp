// The frequency log and the private chat as the main screen and the messages popup show them, and
// the whole main window left idle: the real view models and models, the module's views in a
// 600x760 window (offscreen by default; QT_QPA_PLATFORM=xcb under Xvfb for the default renderer).
//
// - BM_LogNewLine / BM_ChatNewLine: GUI-thread CPU time from one new line to the frame that shows
//   it, with range(0) lines already there (the frame is drawn on the GUI thread: basic render loop).
//   Counter heap_per_line_bytes: heap in use (malloc's own count) each of those lines added to
//   the model, every line a string of its own as the link delivers them.
// - BM_LogLineAfterLongWord: the same at 1,000 lines, for the lines that follow one line of a
//   single 60,000-character word.
// - BM_LogFlood: 1,000 lines a second for 5 s, as queued calls like the link's; counters: frames
//   drawn a second, lines handled, the longest wait of a timer event on the GUI thread, the longest
//   time from a key press posted to the window (every 50 ms) to its arrival there, and the time
//   from SIGTERM to the end of the event loop through the program's own signal handling. Runs
//   last: the quit it measures ends every event loop after it.
// - BM_IdleWindow: the whole main window with the main view model ticking every 50 ms and nothing
//   else changing: the process's CPU in % of a core over 3 s; range(0) 0 shows the login overlay,
//   1 the main layer.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <csignal>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>

#include "common/ASIOCore.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/services/QuitOnSignal.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/models/ActiveFrequencyMessagesListModel.h"
#include "yarvik/models/PrivateChatListModel.h"
#include "yarvik/viewmodels/ClockViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/web/WebQmlTypes.h"
#include "yarvik/web/ZarnApi.h"
#include "yarvik/wiring/LinkWiring.h"
#include "yarvik/wiring/ViewModelWiring.h"

namespace
{
const char* const LogQml = R"(
import QtQuick
import QtQuick.Controls
import Yarvik 1.0
Window {
    width: 600; height: 760; visible: true; color: "#1c1b1f"
    MainTextGroupBox { anchors.fill: parent }
}
)";

const char* const ChatQml = R"(
import QtQuick
import QtQuick.Controls
import Yarvik 1.0
Window {
    width: 600; height: 760; visible: true; color: "#1c1b1f"
    MessagesPopup { objectName: "messagesPopup"; Component.onCompleted: open() }
}
)";

const QString Line =
    QStringLiteral("EDDF_TWR (07)> DLH4AB, climb flight level 100, turn left heading 250, contact 120.800");

MessagesViewModel* sMessages = nullptr;
ClockViewModel* sClock = nullptr;
// One engine for every window of the run: a singleton given as an instance serves one engine only.
QQmlEngine* sEngine = nullptr;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Bytes the heap has handed out and not taken back.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// A line as the link delivers it: a string of its own, not a copy sharing another's text.
QString lineNumber(int i) { return Line + QLatin1Char(' ') + QString::number(i); }

int countItems(QQuickItem* item)
{
    int count = 1;
    for (QQuickItem* child : item->childItems())
        count += countItems(child);
    return count;
}

// The event loop, sleeping while there is nothing to do.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A window of the module made from `qml`, shown and drawn once.
struct ShownWindow
{
    std::unique_ptr<QQuickWindow> window;
    int frames = 0;

    bool create(const char* qml, benchmark::State& state)
    {
        QQmlComponent component(sEngine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/TextViews.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
        {
            state.SkipWithError(qPrintable(component.errorString()));
            return false;
        }
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++frames; });
        return nextFrame();
    }
    // Runs the event loop until the popup `name` has finished its opening transition (5 s at
    // most): the frames of that animation are no part of a new line's cost.
    bool popupOpened(const QString& name, benchmark::State& state)
    {
        QObject* popup = window->findChild<QObject*>(name);
        QElapsedTimer clock;
        clock.start();
        while (popup && !popup->property("opened").toBool() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!popup || !popup->property("opened").toBool())
        {
            state.SkipWithError("the popup did not open");
            return false;
        }
        return nextFrame();
    }
    // Runs the event loop until the next frame is on screen (5 s at most).
    bool nextFrame()
    {
        const int before = frames;
        window->requestUpdate();
        QEventLoop loop;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (frames == before)
            loop.exec();
        return frames != before;
    }
};

// The chat the messages popup shows, with `lines` received lines; `heapPerLine` the heap each added.
PrivateChatListModel* selectedChat(int lines, double& heapPerLine)
{
    sMessages->showMessagesPopUp(QStringLiteral("EDDF_TWR"));
    PrivateChatListModel* chat = sMessages->selectedPrivateChat();
    const double heapBefore = heapInUse();
    for (int i = 0; i < lines; ++i)
        chat->appendMessage(false, lineNumber(i));
    heapPerLine = (heapInUse() - heapBefore) / std::max(1, lines);
    emit sMessages->newPrivateMessage();
    return chat;
}

void closeChat() { sMessages->closePrivateChat(QStringLiteral("EDDF_TWR")); }

// One new line and the frame that shows it, per iteration, in GUI-thread CPU time.
template <typename Append>
void measureNewLines(benchmark::State& state, ShownWindow& shown, Append append)
{
    for (auto _ : state)
    {
        const double start = threadCpuSeconds();
        append();
        if (!shown.nextFrame())
        {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}

void BM_LogNewLine(benchmark::State& state)
{
    ActiveFrequencyMessagesListModel* log = sMessages->activeFrequencyMessagesListModel();
    // The log only grows: the runs go from the shortest log to the longest.
    const int lines = int(state.range(0)) - log->rowCount();
    const double heapBefore = heapInUse();
    for (int i = 0; i < lines; ++i)
        log->appendMessage(lineNumber(i), QStringLiteral("white"));
    state.counters["heap_per_line_bytes"] = (heapInUse() - heapBefore) / std::max(1, lines);
    ShownWindow shown;
    if (!shown.create(LogQml, state))
        return;
    state.counters["items"] = double(countItems(shown.window->contentItem()));
    measureNewLines(state, shown, [log] { log->appendMessage(Line, QStringLiteral("#00ff00")); });
    state.counters["lines"] = double(log->rowCount());
}

void BM_LogLineAfterLongWord(benchmark::State& state)
{
    ActiveFrequencyMessagesListModel* log = sMessages->activeFrequencyMessagesListModel();
    for (int i = log->rowCount(); i < 1000; ++i)
        log->appendMessage(Line, QStringLiteral("white"));
    ShownWindow shown;
    if (!shown.create(LogQml, state))
        return;
    log->appendMessage(QString(60000, QLatin1Char('W')), QStringLiteral("white"));
    shown.nextFrame();
    measureNewLines(state, shown, [log] { log->appendMessage(Line, QStringLiteral("white")); });
}

void BM_ChatNewLine(benchmark::State& state)
{
    double heapPerLine = 0;
    PrivateChatListModel* chat = selectedChat(int(state.range(0)), heapPerLine);
    state.counters["heap_per_line_bytes"] = heapPerLine;
    ShownWindow shown;
    if (!shown.create(ChatQml, state) || !shown.popupOpened(QStringLiteral("messagesPopup"), state))
        return;
    measureNewLines(state, shown, [chat] {
        chat->appendMessage(false, Line);
        emit sMessages->newPrivateMessage();
    });
    state.counters["lines"] = double(chat->rowCount());
    shown.window.reset();
    closeChat();
}

// Records when a key press reaches the window.
class KeyArrivals : public QObject
{
public:
    QElapsedTimer clock;
    qint64 postedAt = -1;
    qint64 worstDelay = 0;
    int arrived = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && postedAt >= 0)
        {
            worstDelay = qMax(worstDelay, clock.elapsed() - postedAt);
            postedAt = -1;
            ++arrived;
        }
        return QObject::eventFilter(watched, event);
    }
};

void BM_LogFlood(benchmark::State& state)
{
    constexpr int FloodMs = 5000;
    ActiveFrequencyMessagesListModel* log = sMessages->activeFrequencyMessagesListModel();
    ShownWindow shown;
    if (!shown.create(LogQml, state))
        return;
    QuitOnSignal::install(*qApp);
    for (auto _ : state)
    {
        const int framesBefore = shown.frames;
        const int rowsBefore = log->rowCount();
        // Lines arrive as the link delivers them: one queued call each, 1,000 a second.
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        QTimer sender;
        sender.setTimerType(Qt::PreciseTimer);
        QObject::connect(&sender, &QTimer::timeout, [&] {
            const qint64 due = clock.elapsed();
            for (; sent < due; ++sent)
                QMetaObject::invokeMethod(
                    log, [log, sent] { log->appendMessage(lineNumber(sent), QStringLiteral("white")); },
                    Qt::QueuedConnection);
        });
        sender.start(1);
        // A timer every 20 ms: how late does the GUI thread run it?
        qint64 worstLate = 0;
        QElapsedTimer probeClock;
        probeClock.start();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] { worstLate = qMax(worstLate, probeClock.restart() - 20); });
        probe.start(20);
        // A key press every 50 ms, queued behind the lines already waiting.
        KeyArrivals keys;
        keys.clock.start();
        shown.window->installEventFilter(&keys);
        QTimer keyPresser;
        QObject::connect(&keyPresser, &QTimer::timeout, [&] {
            if (keys.postedAt >= 0)
                return;  // the last one has not arrived yet
            keys.postedAt = keys.clock.elapsed();
            QCoreApplication::postEvent(shown.window.get(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
        });
        keyPresser.start(50);
        runEventLoopFor(FloodMs);
        keyPresser.stop();
        probe.stop();
        state.counters["frames_per_s"] = (shown.frames - framesBefore) / (clock.elapsed() / 1000.0);
        state.counters["lines_sent"] = double(sent);
        state.counters["lines_handled"] = double(log->rowCount() - rowsBefore);
        state.counters["worst_timer_delay_ms"] = double(worstLate);
        state.counters["keys_handled"] = double(keys.arrived);
        state.counters["worst_key_delay_ms"] =
            double(keys.worstDelay + (keys.postedAt >= 0 ? keys.clock.elapsed() - keys.postedAt : 0));
        // The lines keep coming while the program is asked to quit.
        QElapsedTimer quitClock;
        quitClock.start();
        QEventLoop untilQuit;
        QTimer::singleShot(60000, &untilQuit, &QEventLoop::quit);
        std::raise(SIGTERM);
        untilQuit.exec();
        state.counters["quit_after_sigterm_ms"] = double(quitClock.elapsed());
        sender.stop();
        shown.window->removeEventFilter(&keys);
    }
}

void BM_IdleWindow(benchmark::State& state)
{
    QQmlComponent component(sEngine, QUrl(QStringLiteral("qrc:/zarn/imports/Yarvik/qml/main.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window)
    {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    // The screen the pilot sees: the login overlay over the link, or the main layer alone.
    const bool mainScreen = state.range(0) == 1;
    if (auto* connect = window->findChild<QQuickItem*>(QStringLiteral("connectOverlay")))
        connect->setVisible(false);
    if (auto* login = window->findChild<QQuickItem*>(QStringLiteral("loginOverlay")))
        login->setVisible(!mainScreen);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [] { sClock->tick(); });
    ticker.start(50);
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    runEventLoopFor(1500);
    for (auto _ : state)
    {
        const int framesBefore = frames;
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        runEventLoopFor(3000);
        const double seconds = clock.elapsed() / 1000.0;
        state.counters["cpu_percent"] = 100.0 * (processCpuSeconds() - cpuBefore) / seconds;
        state.counters["frames_per_s"] = (frames - framesBefore) / seconds;
    }
}

BENCHMARK(BM_LogNewLine)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogLineAfterLongWord)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatNewLine)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogFlood)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    // The frame is drawn on the GUI thread, so its cost is the GUI thread's.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform holds an update request back 5 ms by default to pace frames; that wait is no
    // part of a line's cost, so the frame follows the request at once.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    // The views' log lines are not part of the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The connect overlay saves the settings as it starts a link: into a folder of the run's own.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    ASIOCore_Initialize();
    // The singletons the views read, wired as the program wires them, without the keychain and with
    // no web login; the link client finds no plugin (port 1 refuses) and stays idle.
    auto* settings = new ExternalUIConfiguration(nullptr, &app);
    qmlRegisterSingletonInstance("Yarvik.Configuration", 1, 0, "ExternalUIConfiguration", settings);
    registerWebTypes();
    auto* api = new ZarnApi(settings, &app);
    const LinkWiring link = wireLink(settings, &app);
    link.client->setPort(1);
    const ViewModelWiring viewModels = wireViewModels(api, link, settings, &app);
    sMessages = viewModels.messages;
    sClock = viewModels.clock;

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(":/zarn/imports"));
    sEngine = &engine;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    link.client->disconnectFromHost();
    ASIOCore_Shutdown();
    return 0;
}
