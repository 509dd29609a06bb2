// SELCAL calls and sound overrides played for real: a PulseAudio server of the test's own with a
// null sink, whose monitor is recorded and searched for the tones and the pause.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <complex>
#include <csignal>
#include <iostream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "PrivateSoundServer.h"
#include "QtTestSupport.h"
#include "yarvik/sound/SELCALPlayer.h"
#include "yarvik/sound/SelcalSynth.h"
#include "yarvik/sound/SoundService.h"
#include "yarvik/sound/SoundType.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
constexpr int Rate = 44100;

double sampleAt(const QByteArray& pcm, qsizetype i)
{
    return qFromLittleEndian<qint16>(pcm.constData() + i * 2) / 32768.0;
}

double toneStrength(const QByteArray& pcm, qsizetype first, qsizetype count, double hz)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / Rate);
    double s1 = 0, s2 = 0;
    for (qsizetype i = 0; i < count; ++i)
    {
        const double s = sampleAt(pcm, first + i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - coefficient * s1 * s2) / count;
}

double rms(const QByteArray& pcm, qsizetype first, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += sampleAt(pcm, first + i) * sampleAt(pcm, first + i);
    return std::sqrt(sum / count);
}

// Where a quarter second of the recording at or after `from` first holds the tone at the given strength, or -1.
// A busy machine's recording can hold a gap, or the end of an earlier sound, before the one played.
qsizetype findTone(const QByteArray& pcm, qsizetype from, double hz, double strength)
{
    const qsizetype window = Rate / 4;
    for (qsizetype at = from; at + window <= pcm.size() / 2; at += Rate / 50)
        if (toneStrength(pcm, at, window, hz) > strength)
            return at;
    return -1;
}

// A tone's strength in any window of a growing recording, in constant time: running sums of the
// samples times the tone's cosine and sine (the window's strength is the size of the difference,
// as toneStrength() finds it). A busy machine leaves the test little time to search with: the
// tone's phase turns by a fixed step per sample instead of a sine and cosine worked out for each.
class ToneSums
{
public:
    explicit ToneSums(double hz) : m_step(std::polar(1.0, 2.0 * std::numbers::pi * hz / Rate)) {}

    // Takes in the samples added to the recording since the last call, up to `most` of them.
    void extend(const QByteArray& pcm, qsizetype most)
    {
        const qsizetype end = std::min(pcm.size() / 2, qsizetype(m_cos.size()) - 1 + most);
        for (auto i = qsizetype(m_cos.size()) - 1; i < end; ++i)
        {
            const double x = sampleAt(pcm, i);
            m_cos.push_back(m_cos.back() + x * m_phase.real());
            m_sin.push_back(m_sin.back() + x * m_phase.imag());
            m_phase *= m_step;
            if (i % Rate == 0)
                m_phase /= std::abs(m_phase);  // rounding must not let the phase's size drift
        }
    }

    qsizetype size() const { return qsizetype(m_cos.size()) - 1; }

    double strength(qsizetype first, qsizetype count) const
    {
        const double c = m_cos[first + count] - m_cos[first];
        const double s = m_sin[first + count] - m_sin[first];
        return std::sqrt(c * c + s * s) / double(count);
    }

private:
    std::complex<double> m_step;
    std::complex<double> m_phase{1.0, 0.0};
    std::vector<double> m_cos{0.0}, m_sin{0.0};
};

// Where a quarter second at or after `from` first holds both tones of a pair, each clearly (most of
// the window inside the pair), or -1. A busy machine's recording can hold short gaps inside a pair.
// Without a find, `from` moves on to the first window not yet searched, so that a search repeated
// while the recording grows looks at each stretch once.
// Each call takes in at most a second of new recording, so that a look stays short even when the
// recording ran ahead of the search.
qsizetype findPair(const QByteArray& pcm, qsizetype& from, ToneSums& f1, ToneSums& f2)
{
    f1.extend(pcm, Rate);
    f2.extend(pcm, Rate);
    const qsizetype window = Rate / 4;
    qsizetype at = std::max<qsizetype>(from, 0);
    for (; at + window <= f1.size(); at += Rate / 100)
        if (f1.strength(at, window) > 0.15 && f2.strength(at, window) > 0.15)
            return at;
    from = at;
    return -1;
}

// What four seconds of the recording from `from` on hold, a line per tenth of a second: the strength
// of each tone (percent) and the level, for a failure's message.
std::string timeline(const QByteArray& pcm, qsizetype from, const std::vector<double>& tones)
{
    std::string out;
    const qsizetype step = Rate / 10;
    for (qsizetype at = std::max<qsizetype>(from, 0); at + step <= pcm.size() / 2 && at < from + 4 * Rate; at += step)
    {
        out += std::to_string(at * 10 / Rate) + "/10 s:";
        for (double hz : tones)
            out += " " + std::to_string(int(100 * toneStrength(pcm, at, step, hz)));
        out += " level " + std::to_string(int(1000 * rms(pcm, at, step))) + "\n";
    }
    return out;
}

// A mono 16-bit 44100 Hz WAV file with a sine of the given frequency.
QByteArray sineWav(double hz, double seconds)
{
    const int samples = int(seconds * Rate);
    QByteArray data;
    for (int i = 0; i < samples; ++i)
    {
        const auto v = qint16(0.5 * 32767 * std::sin(2 * std::numbers::pi * hz * i / Rate));
        data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    return "RIFF" + le32(36 + data.size()) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) + le32(Rate) +
           le32(Rate * 2) + le16(2) + le16(16) + "data" + le32(data.size()) + data;
}

class SelcalAudioTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_runtime = new QTemporaryDir;
        try
        {
            s_server = new HeadlessAudio::PulseAudio;
        }
        catch (const std::exception& e)
        {
            std::cerr << "no sound server: " << e.what() << "\n";
            return;
        }
        ensureApp();  // after the server: Qt's audio connects to it
    }

    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_runtime;
        s_runtime = nullptr;
    }

    void SetUp() override
    {
        if (!s_server)
            GTEST_SKIP() << "pulseaudio could not be started";
        // The recorder writes to a file rather than to this process: a busy test, slow to read a
        // pipe, would hold the recorder back and the recording would fall behind the sound.
        m_recording.emplace(s_runtime->filePath("recording.raw"));
        QFile::remove(m_recording->fileName());
        m_recorder.setProgram("parec");
        m_recorder.setArguments(
            {"-d", "vsink.monitor", "--format=s16le", "--rate=44100", "--channels=1", "--raw", "--latency-msec=20"});
        m_recorder.setStandardOutputFile(m_recording->fileName());
        // Ends with the test even when the test is killed: a recorder left behind would keep
        // recording from a server nobody stops.
        m_recorder.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_recorder.start();
        ASSERT_TRUE(m_recorder.waitForStarted(5000));
        ASSERT_TRUE(m_recording->open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        // The monitor delivers its first data after a moment; record from then on.
        ASSERT_TRUE(waitUntil([&] { return readRecording().size() > Rate; }, 15000));
        m_pcm.clear();
        m_sinceRecording.start();
    }

    void TearDown() override
    {
        m_recorder.terminate();
        m_recorder.waitForFinished(3000);
    }

    // The recording so far: what the recorder wrote since the last look is added.
    const QByteArray& readRecording()
    {
        m_pcm += m_recording->readAll();
        return m_pcm;
    }

    // The sound server's playback streams, a line each (for a failure's message).
    static std::string playbackStreams()
    {
        QProcess pactl;
        pactl.start("pactl", {"list", "short", "sink-inputs"});
        pactl.waitForFinished(5000);
        return pactl.readAllStandardOutput().toStdString();
    }

    // Waits until the recording holds the tone; searches each stretch of it once.
    bool waitForTone(double hz, double strength)
    {
        qsizetype from = 0;
        return waitUntil(
            [&] {
                if (findTone(readRecording(), from, hz, strength) >= 0)
                    return true;
                from = std::max(from, m_pcm.size() / 2 - Rate / 4);
                return false;
            },
            15000);
    }

    static QTemporaryDir* s_runtime;  // the recording's folder
    static HeadlessAudio::PulseAudio* s_server;
    QProcess m_recorder;
    std::optional<QFile> m_recording;
    QByteArray m_pcm;
    QElapsedTimer m_sinceRecording;
};

QTemporaryDir* SelcalAudioTest::s_runtime = nullptr;
HeadlessAudio::PulseAudio* SelcalAudioTest::s_server = nullptr;
}

TEST_F(SelcalAudioTest, TheCallSoundsAsTwoTonePairsAroundAPause)
{
    SELCALPlayer player;
    const qint64 playerMadeMs = m_sinceRecording.elapsed();
    ASSERT_TRUE(player.hasSink());
    player.play("ABCD");
    player.play("EFGH");  // dropped while the first call sounds
    EXPECT_EQ(player.lastAudio(), SelcalSynth::callForCode("ABCD"));

    // Each pair is found by its own tones rather than at its nominal time: a busy machine's
    // recording can hold short gaps before or inside a pair.
    // The recording is searched as it grows, each stretch once and each window in constant time:
    // the search shares this thread with the player, which feeds the sound server from it.
    const qsizetype quarter = Rate / 4;
    qsizetype first = -1, second = -1;
    qsizetype firstFrom = 0, secondFrom = -1;
    ToneSums a(312.6), b(346.7), c(384.6), d(426.6);  // the tones of A, B, C and D
    auto look = [&] {
        if (first < 0)
            first = findPair(m_pcm, firstFrom, a, b);
        if (first >= 0 && secondFrom < 0)
            secondFrom = first + quarter;
        second = first < 0 ? -1 : findPair(m_pcm, secondFrom, c, d);
        return second >= 0;
    };
    bool bothPairs = waitUntil(
        [&] {
            readRecording();
            return look();
        },
        20000);
    // On a busy machine the search can lag the recording: what was recorded by then is searched to
    // its end.
    auto searched = [&] { return (first < 0 ? a.size() : c.size()) >= m_pcm.size() / 2; };
    while (!bothPairs && !searched())
        bothPairs = look();
    ASSERT_GE(first, 0) << "no first pair (A and B) in " << m_pcm.size() / 2 << " recorded samples ("
                        << m_sinceRecording.elapsed() << " ms since the recording began, the player made after "
                        << playerMadeMs << " ms); the server's playback streams:\n"
                        << playbackStreams();
    ASSERT_TRUE(bothPairs) << "no second pair (C and D) after the first at sample " << first
                           << "; strengths of A, B, C and D:\n"
                           << timeline(m_pcm, first - Rate / 2, {312.6, 346.7, 384.6, 426.6});
    // Each pair holds its own tones only.
    EXPECT_LT(toneStrength(m_pcm, first, quarter, 384.6), 0.02);
    EXPECT_LT(toneStrength(m_pcm, first, quarter, 426.6), 0.02);
    EXPECT_LT(toneStrength(m_pcm, second, quarter, 312.6), 0.02);
    EXPECT_LT(toneStrength(m_pcm, second, quarter, 346.7), 0.02);
    // The pause: a silent stretch between the pairs. The second pair's window starts at most a tenth
    // of a second before the pair, so the pause ends at most that far after it.
    bool paused = false;
    for (qsizetype at = first + quarter; !paused && at + Rate * 3 / 10 <= second + Rate / 10; at += Rate / 100)
        paused = rms(m_pcm, at, Rate * 3 / 10) < 0.005;
    EXPECT_TRUE(paused) << "no pause between the pairs";

    // Once the sink went idle the next call is taken.
    EXPECT_TRUE(waitUntil(
        [&] {
            player.play("EFGH");
            return player.lastAudio() == SelcalSynth::callForCode("EFGH");
        },
        10000));
}

// A sound server that stalls for longer than the call, while the first pair sounds: the rest of the
// call plays once the server runs again. The sink's report of what was played runs on by the clock
// meanwhile, and a stream fed as it plays runs dry at the server's catch-up.
TEST_F(SelcalAudioTest, TheWholeCallSoundsAfterTheSoundServerStalled)
{
    SELCALPlayer player;
    ASSERT_TRUE(player.hasSink());
    player.play("ABCD");

    const qsizetype quarter = Rate / 4;
    ToneSums a(312.6), b(346.7), c(384.6), d(426.6);
    qsizetype firstFrom = 0, first = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            readRecording();
            first = findPair(m_pcm, firstFrom, a, b);
            return first >= 0;
        },
        20000))
        << "no first pair in " << m_pcm.size() / 2 << " recorded samples";
    s_server->Freeze();
    QElapsedTimer stalled;
    stalled.start();
    waitUntil([&] { return stalled.elapsed() >= 3500; }, 5000);  // the player's own timers run meanwhile
    s_server->Thaw();

    qsizetype secondFrom = first + quarter, second = -1;
    const bool found = waitUntil(
        [&] {
            readRecording();
            second = findPair(m_pcm, secondFrom, c, d);
            return second >= 0 && m_pcm.size() / 2 >= second + Rate;
        },
        15000);
    ASSERT_TRUE(found) << "no whole second pair after the first at sample " << first
                       << "; strengths of A, B, C and D:\n"
                       << timeline(m_pcm, first - Rate / 2, {312.6, 346.7, 384.6, 426.6});
    // The whole pair: its last quarter second sounds too (the window found starts at most a tenth of
    // a second before the pair).
    const qsizetype lastQuarter = second + Rate * 6 / 10;
    EXPECT_GT(toneStrength(m_pcm, lastQuarter, quarter, 384.6), 0.15)
        << timeline(m_pcm, first - Rate / 2, {312.6, 346.7, 384.6, 426.6});
    EXPECT_GT(toneStrength(m_pcm, lastQuarter, quarter, 426.6), 0.15);
}

TEST_F(SelcalAudioTest, AnOverrideFileIsWhatPlays)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QDir().mkpath("sounds");
    QFile wav("sounds/wallop.wav");
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(sineWav(1000.0, 0.6));
    wav.close();

    SoundService sounds;
    QDir::setCurrent(previous);
    // The effect loads its file in the background and plays once it can.
    sounds.playSound(SoundTypes::WALLOP);
    EXPECT_TRUE(waitForTone(1000.0, 0.1)) << "no 1000 Hz tone in " << m_pcm.size() / 2 << " recorded samples";
}

TEST_F(SelcalAudioTest, BuiltInSoundsPlayFromTheResources)
{
    QTemporaryDir dir;  // a working directory without overrides
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    SoundService sounds;
    QDir::setCurrent(previous);
    sounds.playSound(SoundTypes::CONNECT);
    // connect.wav is a chord of 523.25 and 659.25 Hz.
    EXPECT_TRUE(waitForTone(523.25, 0.02)) << "no 523.25 Hz tone in " << m_pcm.size() / 2 << " recorded samples";
}
