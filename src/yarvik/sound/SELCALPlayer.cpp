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
    m_playOut.setInterval(PlayOutPollMs);
    connect(&m_playOut, &QTimer::timeout, this, &SELCALPlayer::stopWhenPlayedOut);
}

SELCALPlayer::~SELCALPlayer()
{
    QMutexLocker lock(&m_mutex);
    // The sink goes first: it reads the buffer member and reports to this object while it stops.
    m_playOut.stop();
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
    if (!m_sink || m_starting || m_sink->state() != QAudio::StoppedState || code.size() != 4)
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
    m_buffer.close();
    m_buffer.setData(m_audio);
    m_buffer.open(QIODevice::ReadOnly);
    // The sound server takes the whole call at once: on a busy machine a sink fed a period at a time
    // runs dry inside the call and chops it, and the server's catch-up can repeat what it played.
    m_sink->setBufferSize(int(m_audio.size()));
    m_sink->start(&m_buffer);
}

void SELCALPlayer::handleStateChanged(QAudio::State state)
{
    QMutexLocker lock(&m_mutex);
    // The sink also goes idle when the sound server ran dry for a moment (a busy machine); the call
    // goes on from where it was. Once the whole of it has been read, the sound server still holds
    // its end unplayed (up to its whole buffer, and longer on a busy machine): stopping at once
    // would throw that away. The sink stops once the server reports the call played.
    if (state == QAudio::IdleState && m_sink && m_buffer.atEnd() && !m_playOut.isActive())
    {
        m_playOutClock.start();
        m_playOut.start();
    }
}

void SELCALPlayer::stopWhenPlayedOut()
{
    QMutexLocker lock(&m_mutex);
    if (!m_sink || m_sink->state() == QAudio::StoppedState || !m_buffer.atEnd())
    {
        m_playOut.stop();
        return;
    }
    // A server that stopped reporting its progress must not keep every later call out.
    const qint64 callUs = m_format.durationForBytes(int(m_audio.size()));
    if (m_sink->processedUSecs() + PlayOutToleranceUs < callUs && m_playOutClock.elapsed() < PlayOutLimitMs)
        return;
    m_playOut.stop();
    m_sink->stop();
}
