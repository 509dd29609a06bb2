// The resources the program reads at run time: texts, the fallback Kiv list, the sounds' formats,
// the icon font and the logo, the sound service's choice between built-in and override files, and a
// program's end while Qt still loads the service's sounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRawFont>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include "QtTestSupport.h"
#include "yarvik/services/ProgramEnd.h"
#include "yarvik/sound/SoundService.h"
#include "yarvik/sound/SoundType.h"

namespace
{
// Gives empty bytes when the file cannot be opened, so a missing resource shows up as a failed
// check on its content in the calling test.
QByteArray resource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Zeros stand for what was not found: all of them stay zero when the bytes are not a WAV file.
struct WavFormat
{
    int channels = 0;
    int rate = 0;
    int bits = 0;
    double seconds = 0;
};

// Reads the fmt and data chunks of a PCM WAV file.
WavFormat wavFormat(const QByteArray& wav)
{
    WavFormat format;
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return format;
    // Chunks start after the 12 bytes of "RIFF", the file size and "WAVE". Each has a four-byte
    // name and a four-byte little-endian size before its content.
    qsizetype pos = 12;
    quint32 dataBytes = 0;
    while (pos + 8 <= wav.size())
    {
        const QByteArray id = wav.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + pos + 4);
        if (id == "fmt ")
        {
            // The content starts 8 bytes after pos: the format tag is at 0 in it, channels at 2,
            // rate at 4 and bits per sample at 14. A wrong tag marks the test as failed but
            // reading goes on.
            EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + pos + 8), 1);  // PCM
            format.channels = qFromLittleEndian<quint16>(wav.constData() + pos + 10);
            format.rate = int(qFromLittleEndian<quint32>(wav.constData() + pos + 12));
            format.bits = qFromLittleEndian<quint16>(wav.constData() + pos + 22);
        }
        else if (id == "data")
        {
            dataBytes = size;
        }
        // Chunks are padded to an even length and the size leaves the padding out: a size of 5
        // moves on by 8 + 5 + 1 = 14 bytes.
        pos += 8 + size + (size & 1);
    }
    // Skipped when a field is zero, which would divide by zero. The divisor is bytes per second: 2
    // channels at 44100 Hz and 16 bits make 176400.
    if (format.channels && format.rate && format.bits)
        format.seconds = double(dataBytes) / (format.channels * format.rate * format.bits / 8);
    return format;
}

// The highest sample level, as a fraction of full scale, of the last seconds of a mono PCM WAV file
// (8-bit unsigned or 16-bit signed samples); -1 when the file is not one.
double tailPeak(const QByteArray& wav, double seconds)
{
    const WavFormat format = wavFormat(wav);
    if (format.channels != 1 || (format.bits != 8 && format.bits != 16))
        return -1;
    const int sampleBytes = format.bits / 8;
    // Turns the length back into bytes by way of whole samples, so that the tail's end falls on a
    // sample boundary.
    const qsizetype dataBytes = qsizetype(format.seconds * format.rate) * sampleBytes;
    const qsizetype dataEnd = wav.indexOf("data") + 8 + dataBytes;
    // Rounded down to whole samples: 0.020 s at 11025 Hz is 220 samples, or 440 bytes at 16 bits.
    const qsizetype tailBytes = qsizetype(seconds * format.rate) * sampleBytes;
    double peak = 0;
    for (qsizetype pos = dataEnd - tailBytes; pos + sampleBytes <= dataEnd; pos += sampleBytes)
    {
        // Silence is 128 in unsigned 8-bit samples and 0 in signed 16-bit ones. An 8-bit value of
        // 130 gives 2 / 128, about 0.016.
        const double level = format.bits == 8 ? std::abs(int(quint8(wav[pos])) - 128) / 128.0
                                              : std::abs(qFromLittleEndian<qint16>(wav.constData() + pos)) / 32768.0;
        peak = std::max(peak, level);
    }
    return peak;
}
}

TEST(Resources, SoundReadmeListsTheOverridableNames)
{
    const QByteArray text = resource(":/zarn/imports/Yarvik/sounds/Readme.txt");
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_EQ(lines[0], "To customize UI Sounds, put .wav file with following name");
    EXPECT_EQ(lines[5], "- private.wav: private messsage");
    EXPECT_EQ(lines[9], "- error.wav: error sound");
}

TEST(Resources, HelpTextHasItsTwentyOneLines)
{
    const QByteArray text = resource(":/zarn/imports/Yarvik/data/Help.txt");
    ASSERT_TRUE(text.endsWith('\n'));
    // Without its last newline the text splits into its real lines; with it, an empty one would be
    // added to the 21.
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], "Wecome to the ZARN Pilot Software onboard Help:");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.isEmpty(); }), 3);
    // Compared byte for byte, including the space at the end.
    EXPECT_EQ(lines[9], ".wallop <Request help message>: Request help in ZARN network from supervisors. ");
    EXPECT_EQ(lines[15], "Use the command:  .wallop <Request help message>");
    EXPECT_TRUE(lines[20].startsWith("https://"));
    EXPECT_TRUE(lines[20].endsWith("/en/home/devops/manuals/tarvelin"));
}

TEST(Resources, FallbackKivListHasTheShippedCounts)
{
    const QJsonDocument document = QJsonDocument::fromJson(resource(":/zarn/imports/Yarvik/data/kivList.json"));
    ASSERT_TRUE(document.isArray());
    const QJsonArray types = document.array();
    EXPECT_EQ(types.size(), 92);
    QMap<QString, int> kinds, wakes;
    QSet<QString> makers;
    // fewest starts far above the expected counts, so the first type already lowers it.
    int liveries = 0, inactive = 0, noAirline = 0, noFolder = 0, fewest = 1000, most = 0;
    for (const QJsonValue& value : types)
    {
        const QJsonObject type = value.toObject();
        EXPECT_FALSE(type.value("icaoCode").toString().isEmpty());
        // A type without this key is counted under the empty name. The kinds expected below add up
        // to 90 + 2 = 92, all the types, which leaves no room for another name; the wake classes
        // do too, with 21 + 40 + 30 + 1.
        kinds[type.value("description").toString()]++;
        wakes[type.value("wakeTurbulence").toString()]++;
        makers.insert(type.value("manufacture").toObject().value("name").toString());
        const QJsonArray textures = type.value("aircraftTextures").toArray();
        fewest = std::min(fewest, int(textures.size()));
        most = std::max(most, int(textures.size()));
        for (const QJsonValue& t : textures)
        {
            const QJsonObject texture = t.toObject();
            ++liveries;
            EXPECT_TRUE(texture.value("kivId").isString());
            // A missing or non-boolean value counts as inactive too.
            inactive += texture.value("active").toBool() ? 0 : 1;
            // Counts only an explicit null. A missing key reads as undefined, for which isNull()
            // is false.
            noAirline += texture.value("airlineId").isNull() ? 1 : 0;
            noFolder += texture.value("folderExtension").isNull() ? 1 : 0;
        }
    }
    EXPECT_EQ(kinds.value("LandPlane"), 90);
    EXPECT_EQ(kinds.value("Helicopter"), 2);
    EXPECT_EQ(wakes.value("L"), 21);
    EXPECT_EQ(wakes.value("M"), 40);
    EXPECT_EQ(wakes.value("H"), 30);
    EXPECT_EQ(wakes.value("J"), 1);
    EXPECT_EQ(makers.size(), 18);
    EXPECT_EQ(liveries, 1694);
    EXPECT_EQ(fewest, 1);
    EXPECT_EQ(most, 244);
    EXPECT_EQ(inactive, 3);
    EXPECT_EQ(noAirline, 31);
    EXPECT_EQ(noFolder, 10);
}

TEST(Resources, SoundsHaveTheirFormatsAndLengths)
{
    // Lengths are rounded to hundredths of a second, which is why the comparison below allows
    // 0.005.
    const struct
    {
        const char* name;
        int channels, rate, bits;
        double seconds;
    } sounds[] = {
        {"connect.wav", 2, 44100, 16, 2.99},
        {"disconnect.wav", 2, 44100, 16, 1.15},
        {"freq.wav", 2, 44100, 16, 0.10},
        {"freqme.wav", 2, 44100, 16, 0.38},
        {"private.wav", 2, 44100, 16, 1.15},
        {"wallop.wav", 2, 44100, 16, 0.39},
        {"forceact.wav", 2, 44100, 16, 1.50},
        {"broadcast.wav", 2, 44100, 16, 1.88},
        {"error.wav", 1, 8000, 8, 0.09},
        {"selcal_buzzer.wav", 1, 11025, 16, 1.50},
        {"tcas_traffic.wav", 1, 11025, 16, 1.15},
        {"tcas_clear.wav", 1, 11025, 8, 0.98},
        {"tcas_climb.wav", 1, 11025, 16, 1.15},
        {"tcas_descend.wav", 1, 11025, 16, 1.47},
        {"tcas_monitor_vs.wav", 1, 11025, 8, 1.36},
        {"tcas_climb_incr.wav", 1, 11025, 8, 2.49},
        {"tcas_descend_incr.wav", 1, 11025, 8, 2.72},
        {"tcas_climb_now.wav", 1, 11025, 16, 2.82},
        {"tcas_descend_now.wav", 1, 11025, 16, 3.48},
        {"tcas_climb_x.wav", 1, 11025, 16, 3.74},
        {"tcas_descend_x.wav", 1, 11025, 16, 3.96},
    };
    const QStringList files = QDir(":/zarn/imports/Yarvik/sounds").entryList({"*.wav"});
    // As many as the table has rows, so a sound added to the folder without a row here fails.
    EXPECT_EQ(files.size(), 21);
    for (const auto& s : sounds)
    {
        // A missing file yields a format of zeros and fails the checks below under its name.
        const WavFormat format = wavFormat(resource(QString(":/zarn/imports/Yarvik/sounds/") + s.name));
        EXPECT_EQ(format.channels, s.channels) << s.name;
        EXPECT_EQ(format.rate, s.rate) << s.name;
        EXPECT_EQ(format.bits, s.bits) << s.name;
        EXPECT_NEAR(format.seconds, s.seconds, 0.005) << s.name;
    }
}

// An announcement cut before its speech ends would still be speaking in its last 20 ms; a whole one
// has fallen silent there (below 2 steps of an 8-bit sample).
TEST(Resources, SpokenAnnouncementsEndInSilence)
{
    const QStringList files = QDir(":/zarn/imports/Yarvik/sounds").entryList({"tcas_*.wav"});
    EXPECT_EQ(files.size(), 11);
    for (const QString& name : files)
    {
        const double peak = tailPeak(resource(":/zarn/imports/Yarvik/sounds/" + name), 0.020);
        // Needed beside the upper limit: the -1 for an unsupported format would pass that one.
        EXPECT_GE(peak, 0) << name.toStdString();
        EXPECT_LT(peak, 2.0 / 128) << name.toStdString();
    }
}

TEST(Resources, FallbackKivListHasTheFollowMeVehicle)
{
    const QJsonArray types = QJsonDocument::fromJson(resource(":/zarn/imports/Yarvik/data/kivList.json")).array();
    const auto followMe = std::find_if(types.begin(), types.end(),
                                       [](const QJsonValue& t) { return t.toObject().value("icaoCode") == "ZZZC"; });
    // The iterator may only be dereferenced once it is known not to be the end.
    ASSERT_NE(followMe, types.end());
    EXPECT_FALSE((*followMe).toObject().value("aircraftTextures").toArray().isEmpty());
}

TEST(Resources, IconFontHasThePinAndTheLogoItsSize)
{
    // The font database needs the application object.
    ensureApp();
    const int id = QFontDatabase::addApplicationFont(":/zarn/imports/Yarvik/fonts/Font Awesome 5 Free-Solid-900.otf");
    ASSERT_GE(id, 0);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains("Font Awesome 5 Free"));
    // Loaded a second time as a raw font, which can be asked for a single glyph; the family name
    // says nothing about which characters exist.
    const QRawFont font(resource(":/zarn/imports/Yarvik/fonts/Font Awesome 5 Free-Solid-900.otf"), 16);
    ASSERT_TRUE(font.isValid());
    EXPECT_TRUE(font.supportsCharacter(QChar(0xF08D)));

    const QImage logo(":/zarn/imports/Yarvik/images/zarn_logo.png");
    EXPECT_EQ(logo.size(), QSize(250, 235));
    EXPECT_TRUE(logo.hasAlphaChannel());
}

TEST(SoundService, LoadsBuiltInSoundsUnlessOverridden)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    // The service looks for overrides in "sounds" under the working directory, so this must come
    // before it is made.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QDir().mkpath("sounds");
    // A real sound under another's name: the override is chosen by file name, and the file can
    // still be loaded.
    QFile::copy(":/zarn/imports/Yarvik/sounds/freq.wav", "sounds/wallop.wav");

    {
        SoundService service;
        EXPECT_EQ(service.soundSource(SoundTypes::WALLOP), QUrl::fromLocalFile(dir.path() + "/sounds/wallop.wav"));
        EXPECT_EQ(service.soundSource(SoundTypes::FREQ), QUrl::fromLocalFile(":/zarn/imports/Yarvik/sounds/freq.wav"));
        // Four sound numbers share one file.
        for (int monitor : {13, 14, 17, 21})
            EXPECT_TRUE(service.soundSource(monitor).toString().endsWith("/tcas_monitor_vs.wav")) << monitor;
        // Numbers outside the known range give an empty URL, and playing them must do no harm.
        EXPECT_TRUE(service.soundSource(24).isEmpty());
        EXPECT_TRUE(service.soundSource(-1).isEmpty());
        service.playSound(24);  // nothing happens
        service.playSound(-1);
        for (int type = 0; type < SoundTypes::SoundTypeCount; ++type)
            EXPECT_TRUE(QFile::exists(service.soundSource(type).toLocalFile())) << type;
    }
    // Restored before the temporary folder is removed at the end of the test.
    QDir::setCurrent(previous);
}

// Qt's sample cache hangs a program that ends while it still loads a sound: the service's sounds have all
// finished loading (ready or failed) by the time its effects go.
TEST(SoundService, SoundsFinishLoadingBeforeTheServiceGoes)
{
    ensureApp();
    // Declared outside the block because the handler below fills it while the service is being
    // destroyed.
    QStringList loadingAtTheEnd;
    {
        SoundService service;
        const QList<QSoundEffect*> effects = service.findChildren<QSoundEffect*>();
        // With no effects found, the check at the end would pass without having looked at
        // anything.
        ASSERT_EQ(effects.size(), SoundTypes::SoundTypeCount);
        // Emitted before the service's children (the effects) are deleted; the list is gone by then.
        QObject::connect(&service, &QObject::destroyed, [effects, &loadingAtTheEnd] {
            for (QSoundEffect* effect : effects)
            {
                // Ready and failed effects both count as finished.
                if (effect->status() == QSoundEffect::Loading)
                    loadingAtTheEnd.append(effect->source().fileName());
            }
        });
    }
    EXPECT_TRUE(loadingAtTheEnd.isEmpty()) << loadingAtTheEnd.join(", ").toStdString();
    EXPECT_FALSE(ProgramEnd::teardownSkipped());
}

// A sound still loading as the service ends makes Qt wait without a limit, in its teardown at exit or
// in the release of the service's loaded sounds: a program whose service ends while a sound loads for
// ever still ends, with its own status, once the service's wait is over.
TEST(SoundService, ProgramEndsWhileQtStillLoadsASound)
{
    // The mode is the program's only argument. An ASSERT that fails in the first round ends the
    // test without running the second.
    for (const char* mode : {"stalled-thread", "unanswered-sound"})
    {
        SCOPED_TRACE(mode);
        // A process of its own, because a hang at exit can only be seen, and ended, from outside.
        QProcess program;
        // Puts both output streams into one text, so the messages are found whichever stream they
        // were written to.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(STALLED_SOUND_LOADER_PROGRAM), {QString::fromLatin1(mode)});
        ASSERT_TRUE(program.waitForStarted());
        // Far beyond the wait: a program that has not ended by then waits for ever.
        const bool ended = program.waitForFinished(SoundService::LoadingWaitMs + 25000);
        if (!ended)
        {
            // Waiting after the kill collects the process before its output is read and the
            // QProcess object goes.
            program.kill();
            program.waitForFinished();
        }
        const std::string output = QString::fromUtf8(program.readAll()).toStdString();
        ASSERT_TRUE(ended) << "still running after the service's wait:\n" << output;
        // Checked along with the exit code, which means something only when the program did not
        // crash.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(program.exitCode(), 0) << output;
        // Shows that a sound really was loading when the service ended; otherwise a clean exit
        // would prove nothing about the wait.
        EXPECT_NE(output.find("Sounds still loading"), std::string::npos) << output;
        EXPECT_NE(output.find("sound service gone"), std::string::npos) << output;
    }
}
