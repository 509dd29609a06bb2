/*
 * Turns alerts into log warnings and passes sounds and SELCAL codes to the sound service, or drops
 * them without one.
 */
#include "yarvik/link/CoreLinkEffects.h"

#include <QtDebug>

#include "yarvik/sound/SoundService.h"

void CoreLinkEffects::showAlert(const QString& text)
{
    qWarning().noquote() << "Alert:" << text;
}

void CoreLinkEffects::playSound(int soundType)
{
    if (m_sounds)
        m_sounds->playSound(soundType);
}

void CoreLinkEffects::playSELCAL(const QString& code)
{
    if (m_sounds)
        m_sounds->playSELCAL(code);
}
