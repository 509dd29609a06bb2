#pragma once
// Plays the user interface's sounds: one sound effect per SoundType, loaded once from "./sounds"
// when a file of that name exists there and from the built-in resources otherwise, and the
// SELCAL player. GUI thread only.

#include <QList>
#include <QtGlobal>
#include <QObject>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include "yarvik/sound/SoundType.h"

class SELCALPlayer;

class SoundService : public QObject
{
    Q_OBJECT
public:
    // Where the built-in sounds live among the resources.
    static constexpr const char* ResourceFolder = ":/zarn/imports/Yarvik/sounds/";
    // The folder, relative to the working directory, whose files override them.
    static constexpr const char* OverrideFolder = "./sounds/";
    // How long the service, as it ends, waits for sounds that still load.
    static constexpr int LoadingWaitMs = 5000;
    // How long a sound may load before the service wakes Qt's loader for it, and how often it does.
    static constexpr int LoadWakeMs = 1000;
    static constexpr int MostLoadWakes = 5;
    // Whether Qt's loader can lose a load, so that the service wakes it (see wakeLostLoads): seen with
    // Qt 6.4.2. A newer Qt builds without the wakers; the test SoundService.SoundsRequestedAsQtsLoaderEndsStillLoad
    // (tests/yarvik/SoundLoaderTest.cpp) then says whether they may go for good or the bound must rise.
    static constexpr bool WakesLostLoads = QT_VERSION < QT_VERSION_CHECK(6, 5, 0);

    explicit SoundService(QObject* parent = nullptr);
    ~SoundService() override;

    void playSound(int type);
    void playSELCAL(const QString& code);

    // The source the effect of a sound type was loaded from; empty outside 0..23.
    QUrl soundSource(int type) const;

private:
    // The service's sounds and the wakers.
    QList<QPointer<QSoundEffect>> allEffects() const;
    bool loading() const;
    void finishLoading();
    void wakeLostLoads();

    SELCALPlayer* m_selcalPlayer = nullptr;
    QList<QPointer<QSoundEffect>> m_effects;
    // Sounds requested only to start Qt's loader again (see wakeLostLoads).
    QList<QPointer<QSoundEffect>> m_wakers;
    QTimer m_loadWatch;
};
