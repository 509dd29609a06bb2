/*
 * Holds a device's fixed description and its changeable selected flag, which signals only on a
 * real change, so mutual bindings settle.
 */
#include "yarvik/link/UiAudioDevice.h"

UiAudioDevice::UiAudioDevice(QString id, QString name, bool input, bool output, bool selected, QObject* parent)
    : QObject(parent), m_id(std::move(id)), m_name(std::move(name)), m_input(input), m_output(output),
      m_selected(selected)
{
}

void UiAudioDevice::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit selectedChanged();
}
