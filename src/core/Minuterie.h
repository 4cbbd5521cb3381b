#pragma once

#include <QObject>

// A periodic timer created by the Horloge. Its handler never re-enters
// itself: a tick that arrives while the previous one is still running (it
// waits for keys, say) is skipped.
class Minuterie : public QObject
{
    Q_OBJECT

public:
    explicit Minuterie(QObject* parent = nullptr);

    virtual void setInterval(int ms);
    int interval() const { return m_interval; }
    virtual void start();
    virtual void stop();
    bool isActive() const { return m_actif; }
    bool enCours() const { return m_enCours; }

signals:
    void tic();

protected:
    void declencher();

    int m_interval = 0;
    bool m_actif = false;

private:
    bool m_enCours = false;
};
