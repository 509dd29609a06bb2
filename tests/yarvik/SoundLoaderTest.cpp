// Qt's sample loader loses a sound requested while its thread is ending: the sound service still loads
// every one of its sounds.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QMetaMethod>
#include <QSemaphore>
#include <QSoundEffect>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>

#include "QtTestSupport.h"
#include "yarvik/sound/SoundService.h"

namespace
{
// Holds Qt's sample loading thread as it announces that a sound is ready. By then, with no other load
// pending, the thread has been told to end, and its event loop ends once the event it delivers is done: a
// sound requested meanwhile is handed to the thread, but its load is queued behind the end.
class LoaderHold : public QObject
{
    Q_OBJECT
public:
    LoaderHold()
    {
        s_hold = this;
        QInternal::registerCallback(QInternal::EventNotifyCallback, &LoaderHold::onEvent);
    }
    ~LoaderHold() override
    {
        QInternal::unregisterCallback(QInternal::EventNotifyCallback, &LoaderHold::onEvent);
        release();
        s_hold = nullptr;
    }

    bool waitUntilHeld() { return m_held.tryAcquire(1, 10000); }
    void release()
    {
        if (!m_released.exchange(true))
            m_release.release();
    }

public slots:
    // Runs on the loading thread; bounded, so that a test gone wrong ends.
    void hold()
    {
        m_held.release();
        m_release.tryAcquire(1, 20000);
    }

private:
    // Every event of every thread passes here first; the first sample to get one (its load, on the
    // loading thread) is watched.
    static bool onEvent(void** data)
    {
        auto* receiver = static_cast<QObject*>(data[0]);
        LoaderHold* hold = s_hold.load();
        if (!hold || !receiver || qstrcmp(receiver->metaObject()->className(), "QSample") != 0 ||
            hold->m_watching.exchange(true))
            return false;
        const QMetaObject* meta = receiver->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.name() == "ready")
                QObject::connect(receiver, method, hold,
                                 hold->metaObject()->method(hold->metaObject()->indexOfSlot("hold()")),
                                 Qt::DirectConnection);
        }
        return false;
    }

    static inline std::atomic<LoaderHold*> s_hold{nullptr};
    std::atomic<bool> m_watching{false}, m_released{false};
    QSemaphore m_held, m_release;
};

QStringList stillLoading(const QList<QSoundEffect*>& effects)
{
    QStringList names;
    for (const QSoundEffect* effect : effects)
    {
        if (effect->status() == QSoundEffect::Loading)
            names.append(effect->source().fileName());
    }
    return names;
}
}

TEST(SoundService, SoundsRequestedAsQtsLoaderEndsStillLoad)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(":/zarn/imports/Yarvik/sounds/freq.wav", dir.filePath("first.wav")));

    LoaderHold hold;
    QSoundEffect first;  // a sound no other test has loaded: the loader starts for it
    first.setSource(QUrl::fromLocalFile(dir.filePath("first.wav")));
    ASSERT_TRUE(hold.waitUntilHeld()) << "the loader did not announce the first sound";

    SoundService service;  // its sounds go to the loader that is ending
    hold.release();
    const QList<QSoundEffect*> effects = service.findChildren<QSoundEffect*>();
    ASSERT_GE(effects.size(), SoundTypes::SoundTypeCount);
    const QDeadlineTimer deadline(11000);
    while (!stillLoading(effects).isEmpty() && !deadline.hasExpired())
        waitUntil([] { return false; }, 20);
    EXPECT_TRUE(stillLoading(effects).isEmpty()) << stillLoading(effects).join(", ").toStdString();
    EXPECT_EQ(first.status(), QSoundEffect::Ready);
}

#include "SoundLoaderTest.moc"
