#pragma once
// The settings popup's audio: the input and output device lists, the voice effects, the local
// test of the microphone and the name of the push-to-talk key. It sends what the pilot chooses
// through the link client and shows what the plugin reports.
//
// Threads: the view model, its device lists and the views belong to the GUI thread. The
// operations the link client's effects call may also be called from another thread: every change
// is queued to the GUI thread in the order of the calls.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "yarvik/models/AudioDeviceListModel.h"
#include "yarvik/viewmodels/QmlSingleton.h"

class ExternalInterfaceNetworkClient;

class AudioSettingsViewModel : public QObject, public QmlSingleton<AudioSettingsViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AudioDeviceListModel* inputAudioDeviceListModel READ inputAudioDeviceListModel CONSTANT)
    Q_PROPERTY(AudioDeviceListModel* outputAudioDeviceListModel READ outputAudioDeviceListModel CONSTANT)
    Q_PROPERTY(bool audioEffects READ audioEffects NOTIFY audioEffectsChanged)
    Q_PROPERTY(bool audioLocalTest READ audioLocalTest WRITE setAudioLocalTest NOTIFY audioLocalTestChanged)
    // The push-to-talk key last captured while the program runs ("F9"), empty until then.
    Q_PROPERTY(QString pttKeyName READ pttKeyName NOTIFY pttKeyNameChanged)

public:
    // Sends through the link client, whose device reports fill the two lists.
    explicit AudioSettingsViewModel(ExternalInterfaceNetworkClient* link, QObject* parent = nullptr);

    AudioDeviceListModel* inputAudioDeviceListModel() const { return m_inputAudioDeviceListModel; }
    AudioDeviceListModel* outputAudioDeviceListModel() const { return m_outputAudioDeviceListModel; }
    bool audioEffects() const { return m_audioEffects; }
    bool audioLocalTest() const { return m_audioLocalTest; }
    QString pttKeyName() const { return m_pttKeyName; }

    // Invokables of the views.
    Q_INVOKABLE void requestAudioInput(const QString& deviceId);
    Q_INVOKABLE void requestAudioOutput(const QString& deviceId);
    Q_INVOKABLE void requestAudioEffects(bool enabled);
    Q_INVOKABLE void requestAudioLocalTest(bool active);
    Q_INVOKABLE void selectPTTKey();

    // What the plugin reports.
    void setAudioEffects(bool enabled);
    void setAudioLocalTest(bool active);
    // The plugin's answer to selectPTTKey: the captured key's code, empty when none was pressed.
    void pttKeyCaptured(const QString& keycode);

signals:
    // The device lists were replaced (the views follow the selected devices).
    void audioDeviceChanged();
    void audioEffectsChanged();
    void audioLocalTestChanged();
    // Every answer to a key capture, with the key's name (empty when none was pressed).
    void pttKeyUpdated(const QString& key);
    void pttKeyNameChanged();

private:
    ExternalInterfaceNetworkClient* m_link;
    AudioDeviceListModel* m_inputAudioDeviceListModel;
    AudioDeviceListModel* m_outputAudioDeviceListModel;
    bool m_audioEffects = true;
    bool m_audioLocalTest = false;
    QString m_pttKeyName;
};
