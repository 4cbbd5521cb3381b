#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <memory>

// The Python peers of the ERP tests (pairs_erp.py beside this file): a
// server runs for the life of the object; workbooks are written at once.
class PairErp
{
public:
    static QString script() { return QStringLiteral(VOVIZUDE_SOURCES "/tests/integration/pairs_erp.py"); }
    // The system's interpreter, with the Debian packages of the peers.
    static QString python()
    {
        return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    }

    // Starts the server; port() is 0 when it did not come up.
    explicit PairErp(const QStringList& arguments)
    {
        m_processus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_processus.start(python(), QStringList { script() } + arguments);
        if (m_processus.waitForReadyRead(15000))
            m_port = m_processus.readLine().trimmed().toInt();
    }

    ~PairErp()
    {
        m_processus.kill();
        m_processus.waitForFinished(5000);
    }

    int port() const { return m_port; }

    // Writes a workbook ("xls" or "xlsx") whose sheet holds `lignes`; null JSON values are empty cells.
    static bool classeur(const QString& format, const QString& fichier, const QString& feuille, const QJsonArray& lignes)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(python(), { script(), format, fichier, feuille, QString::fromUtf8(QJsonDocument(lignes).toJson(QJsonDocument::Compact)) });
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private:
    QProcess m_processus;
    int m_port = 0;
};
