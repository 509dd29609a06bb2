#pragma once
// Plays SELCAL calls: synthesises the two tone pairs of a four-letter code and streams them to the
// default audio output. A call that arrives while another is still sounding is dropped.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QTimer>

class SELCALPlayer : public QObject
{
    Q_OBJECT
public:
    explicit SELCALPlayer(QObject* parent = nullptr);
    ~SELCALPlayer() override;

    // Synthesises and starts the call; ignored without a sink, while a call plays, or unless the
    // code has exactly four characters.
    void play(const QString& code);

    // The PCM data of the last call (tests and diagnostics).
    QByteArray lastAudio() const;
    bool hasSink() const { return m_sink != nullptr; }

private slots:
    void playBuffer();
    void handleStateChanged(QAudio::State state);
    void stopWhenPlayedOut();

private:
    static constexpr int PlayOutPollMs = 20;
    static constexpr qint64 PlayOutToleranceUs = 20000;  // a period of the sink
    static constexpr qint64 PlayOutLimitMs = 10000;

    QAudioDevice m_device;
    QAudioSink* m_sink = nullptr;
    QByteArray m_audio;
    QBuffer m_buffer;
    mutable QRecursiveMutex m_mutex;
    QAudioFormat m_format;
    QTimer m_playOut;              // checks whether the read-out call has been played
    QElapsedTimer m_playOutClock;  // since the call was read out
    bool m_starting = false;       // play() scheduled playBuffer(), which has not run yet
};
