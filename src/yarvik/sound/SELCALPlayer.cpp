#include "yarvik/sound/SELCALPlayer.h"

#include <QMediaDevices>
#include <QMutexLocker>
#include <QTimer>
#include <QtDebug>

#include "yarvik/sound/SelcalSynth.h"

SELCALPlayer::SELCALPlayer(QObject* parent) : QObject(parent), m_device(QMediaDevices::defaultAudioOutput())
{
    m_format.setSampleRate(SelcalSynth::SampleRate);
    m_format.setChannelCount(SelcalSynth::Channels);
    m_format.setSampleFormat(QAudioFormat::Int16);
    if (m_device.isNull() || !m_device.isFormatSupported(m_format))
    {
        qWarning("Sound format (44100Hz, mono, int16) is not supported by device");
        return;
    }
    m_sink = new QAudioSink(m_device, m_format, this);
    connect(m_sink, &QAudioSink::stateChanged, this, &SELCALPlayer::handleStateChanged);
    m_release.setSingleShot(true);
    m_release.setInterval(StreamLingerMs);
    connect(&m_release, &QTimer::timeout, this, &SELCALPlayer::releaseStream);
}

SELCALPlayer::~SELCALPlayer()
{
    QMutexLocker lock(&m_mutex);
    // The sink goes first: it reads the buffer member and reports to this object while it stops.
    m_release.stop();
    if (m_sink)
    {
        m_sink->disconnect(this);
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
}

void SELCALPlayer::play(const QString& code)
{
    QMutexLocker lock(&m_mutex);
    // A call already scheduled but not yet started counts as sounding.
    if (!m_sink || m_starting || code.size() != 4)
        return;
    if (m_sink->state() != QAudio::StoppedState && !playedOut())
        return;
    m_audio = SelcalSynth::callForCode(code);
    m_starting = true;
    QTimer::singleShot(0, this, &SELCALPlayer::playBuffer);
}

QByteArray SELCALPlayer::lastAudio() const
{
    QMutexLocker lock(&m_mutex);
    return m_audio;
}

void SELCALPlayer::playBuffer()
{
    QMutexLocker lock(&m_mutex);
    m_starting = false;
    if (!m_sink || m_sink->state() == QAudio::ActiveState)
        return;
    // Starting again closes the last call's stream.
    m_release.stop();
    m_buffer.close();
    m_buffer.setData(m_audio);
    m_buffer.open(QIODevice::ReadOnly);
    // The sound server takes the whole call at once: on a busy machine a stream fed as it plays runs
    // dry inside the call, and what comes after waits in the server, below its start threshold,
    // never to be played. The server keeps only about half of the asked buffer for the stream (the
    // rest becomes the output's latency), hence twice the call.
    m_sink->setBufferSize(int(m_audio.size()) * 2);
    m_sink->start(&m_buffer);
}

void SELCALPlayer::handleStateChanged(QAudio::State state)
{
    QMutexLocker lock(&m_mutex);
    // The sink also goes idle when the sound server ran dry for a moment (a busy machine); the call
    // goes on from where it was. Once the whole of it has been read, the sound server still holds
    // its end unplayed (up to its whole buffer, and longer while the server is stalled): closing the
    // stream at once would throw that away.
    if (state == QAudio::IdleState && m_sink && m_buffer.atEnd() && !m_release.isActive())
        m_release.start();
}

// The sink's report of what was played is its own estimate: it runs on by the clock between the
// sound server's reports, so it can call a call played while the server, stalled, has not played
// it. The stream therefore stays open a while (a server that stopped for good keeps no later call
// out for longer than that); a new call may start before, and the report lets it.
bool SELCALPlayer::playedOut() const
{
    if (!m_sink || m_sink->state() != QAudio::IdleState || !m_buffer.atEnd())
        return false;
    const qint64 callUs = m_format.durationForBytes(int(m_audio.size()));
    return m_sink->processedUSecs() + PlayOutToleranceUs >= callUs;
}

void SELCALPlayer::releaseStream()
{
    QMutexLocker lock(&m_mutex);
    if (m_sink && m_buffer.atEnd() && m_sink->state() == QAudio::IdleState)
        m_sink->stop();
}
