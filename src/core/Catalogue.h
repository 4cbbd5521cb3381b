#pragma once

#include <QString>
#include <QStringList>

// The 48 display texts of the current language and the idle prompt.
class Catalogue
{
public:
    // The entries, named after what they say.
    enum Message : int
    {
        ArticleIndisponible, // maintenance and touch-screen lists
        OperationEffectuee, // refill, emptying
        MotColonne, // before a column number (emptying report)
        MotVide, // after the column number
        InitialisationBadge, // badge enrolment title
        TapezVotreCode, // staff number prompt
        EnregistrementOk,
        MatriculeInvalide,
        CodeProduitLigne1, // article-code prompt
        CodeProduitLigne2,
        OuvertureTrappe,
        DistributionEnCours,
        CodeInconnu, // unknown article code
        ArticleEnRupture,
        MauvaiseSaisie,
        QuotaDepassePour, // the article follows
        PasDePermission,
        MauvaiseTaille,
        PasDArticles,
        ProblemeDistributionLigne1,
        ProblemeDistributionLigne2,
        HorsService,
        Touche7Remplir, // maintenance menu
        Touche9Vider,
        Rechargement,
        ToucheOkOuAnn,
        PlageDe1A, // range prompt: the highest number follows
        PlageNumero, // range prompt: after the range
        MotColonnePlage, // range prompt
        MotDisponibles,
        PatientezSvp, // long wait
        Erreur,
        ReouvrirTrappeOk,
        AutreProduitCode,
        SurCetteMachine,
        EnteteDesignation, // touch-screen grid
        EnteteTaille,
        Annuler, // button caption
        ListePrecedente, // touch-screen buttons
        ListeSuivante,
        MauvaiseLecture, // card read
        RetirezVotreCarte,
        OkRemplir,
        OkPourValiderOuAnn,
        Patientez, // short wait
        OuvrirCasierNumero, // the locker number follows
        AppuyezSurOkPuis,
        RefermerLeCasier,
    };

    static constexpr int NombreMessages = RefermerLeCasier + 1;

    Catalogue();

    // Entries the language does not set keep their previous text.
    void ChargerMessages(const QString& codeLangue);

    const QString& message(Message entree) const { return m_messages.at(entree); }
    const QStringList& Messages() const { return m_messages; }
    const QString& MessageAttente() const { return m_messageAttente; }
    void setMessageAttente(const QString& texte) { m_messageAttente = texte; }

private:
    QStringList m_messages;
    QString m_messageAttente;
};
