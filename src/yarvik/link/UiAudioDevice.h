#pragma once
// One audio device of the plugin's voice system as the views show it; the device lists of the
// main view model own these objects.

#include <QObject>
#include <QString>

class UiAudioDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool input READ input CONSTANT)
    Q_PROPERTY(bool output READ output CONSTANT)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
public:
    UiAudioDevice(QString id, QString name, bool input, bool output, bool selected, QObject* parent = nullptr);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    bool input() const { return m_input; }
    bool output() const { return m_output; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

signals:
    void selectedChanged();

private:
    QString m_id;
    QString m_name;
    bool m_input;
    bool m_output;
    bool m_selected;
};
