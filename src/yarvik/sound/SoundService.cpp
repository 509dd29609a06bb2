#include "yarvik/sound/SoundService.h"

#include <QFileInfo>

#include "yarvik/sound/SELCALPlayer.h"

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
