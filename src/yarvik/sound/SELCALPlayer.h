#pragma once
// Plays SELCAL calls: synthesises the two tone pairs of a four-letter code and streams them to the
// default audio output. A call that arrives while another is still sounding is dropped.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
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
    // code has exactly four characters. A call the sink reports played no longer counts as playing,
    // even while its stream is kept open for a stalled sound server.
    void play(const QString& code);

    // The PCM data of the last call (tests and diagnostics).
    QByteArray lastAudio() const;
    bool hasSink() const { return m_sink != nullptr; }

private slots:
    void playBuffer();
    void handleStateChanged(QAudio::State state);
    void releaseStream();

private:
    bool playedOut() const;

    static constexpr qint64 PlayOutToleranceUs = 20000;  // a period of the sink
    // How long a read-out call's stream stays open: the sink's report of what was played runs on
    // while the sound server is stalled, and the server plays the rest once it runs again.
    static constexpr int StreamLingerMs = 10000;

    QAudioDevice m_device;
    QAudioSink* m_sink = nullptr;
    QByteArray m_audio;
    QBuffer m_buffer;
    mutable QRecursiveMutex m_mutex;
    QAudioFormat m_format;
    QTimer m_release;         // closes the stream of a read-out call
    bool m_starting = false;  // play() scheduled playBuffer(), which has not run yet
};
