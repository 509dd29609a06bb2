#include "yarvik/sound/SoundService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include "yarvik/services/ProgramEnd.h"
#include "yarvik/sound/SELCALPlayer.h"

namespace
{
bool stillLoading(const QPointer<QSoundEffect>& effect) { return effect && effect->status() == QSoundEffect::Loading; }
}

SoundService::SoundService(QObject* parent) : QObject(parent), m_selcalPlayer(new SELCALPlayer(this))
{
    for (int type = 0; type < SoundTypes::SoundTypeCount; ++type)
    {
        const QString name = QString::fromLatin1(SoundTypes::soundFileName(type));
        const QString local = QString::fromLatin1(OverrideFolder) + name;
        QUrl source;
        if (QFileInfo(local).isFile())
            source = QUrl::fromLocalFile(QFileInfo(local).absoluteFilePath());
        else
            source = QUrl::fromLocalFile(QString::fromLatin1(ResourceFolder) + name);
        auto* effect = new QSoundEffect(this);
        effect->setSource(source);
        m_effects.append(effect);
    }
    m_loadWatch.setInterval(LoadWakeMs);
    connect(&m_loadWatch, &QTimer::timeout, this, &SoundService::wakeLostLoads);
    if (WakesLostLoads && loading())
        m_loadWatch.start();
}

SoundService::~SoundService() { finishLoading(); }

QList<QPointer<QSoundEffect>> SoundService::allEffects() const { return m_effects + m_wakers; }

bool SoundService::loading() const
{
    const QList<QPointer<QSoundEffect>> effects = allEffects();
    return std::any_of(effects.cbegin(), effects.cend(), stillLoading);
}

// Qt 6.4's sample cache (seen in 6.4.2; the service wakes it only under Qt before 6.5) can lose a load: a sound requested just as its loading thread ends, after the
// loads before it, is handed to that thread, whose event loop is already over, and stays "loading" for
// good (about one request in 200 made right as the loads before finish; such a sound never plays). A
// request of a sound not in the cache starts the thread again, and the lost load runs with it: while one
// of the service's sounds still loads, it requests that file again under another name, a few times at
// most. A load that is only slow just finishes, beside the second one.
void SoundService::wakeLostLoads()
{
    // A waker's own request can be lost the same way: it is woken like the service's sounds.
    const QList<QPointer<QSoundEffect>> effects = allEffects();
    const auto lost = std::find_if(effects.cbegin(), effects.cend(), stillLoading);
    if (lost == effects.cend() || m_wakers.size() >= MostLoadWakes)
    {
        m_loadWatch.stop();
        return;
    }
    QUrl source = (*lost)->source();
    source.setFragment(QStringLiteral("wake%1").arg(m_wakers.size() + 1));
    auto* waker = new QSoundEffect(this);
    waker->setSource(source);
    m_wakers.append(waker);
}

// Qt's sample cache deadlocks when the program ends while it still loads a sound (its destructor, run at
// exit, holds the lock its loading thread needs), so the effects finish loading before they go. Only the
// effects' own queued notifications are delivered here: no other object sees events while this one ends.
// A sound still loading at the limit (its thread starved, or a load Qt never finishes) would hang the
// effects' deletion too (a loaded effect's release waits for the loading thread to end, which a stuck
// load never lets happen): the effects are then left alone, and the program ends without the libraries'
// teardown, which has nothing of the pilot's left to do.
void SoundService::finishLoading()
{
    const QDeadlineTimer deadline(LoadingWaitMs);
    while (loading())
    {
        if (deadline.hasExpired())
        {
            qWarning("Sounds still loading after %d ms as the sound service ends: the program will end "
                     "without the libraries' teardown",
                     LoadingWaitMs);
            for (const QPointer<QSoundEffect>& effect : allEffects())
            {
                if (effect)
                    effect->setParent(nullptr);
            }
            ProgramEnd::skipTeardown();
            return;
        }
        for (const QPointer<QSoundEffect>& effect : allEffects())
        {
            if (!effect)
                continue;
            QCoreApplication::sendPostedEvents(effect, QEvent::MetaCall);
            for (QObject* part : effect->children())
                QCoreApplication::sendPostedEvents(part, QEvent::MetaCall);
        }
        QThread::msleep(2);
    }
}

void SoundService::playSound(int type)
{
    if (type < 0 || type >= m_effects.size() || !m_effects[type])
        return;
    m_effects[type]->play();
}

void SoundService::playSELCAL(const QString& code) { m_selcalPlayer->play(code); }

QUrl SoundService::soundSource(int type) const
{
    if (type < 0 || type >= m_effects.size() || !m_effects[type])
        return {};
    return m_effects[type]->source();
}
