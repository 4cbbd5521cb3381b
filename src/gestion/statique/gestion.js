// Asks before a form whose button is marked "danger" is sent.
document.addEventListener('submit', function (evenement) {
    var bouton = evenement.submitter;
    if (bouton && bouton.classList.contains('danger') && !window.confirm(bouton.textContent + ' ?')) {
        evenement.preventDefault();
    }
});

// A form marked "envoi-fichier" sends its file as the raw body of the POST,
// its CSRF token in a header; the answer replaces the page.
document.addEventListener('submit', function (evenement) {
    var formulaire = evenement.target;
    if (evenement.defaultPrevented || !formulaire.classList.contains('envoi-fichier')) {
        return;
    }
    evenement.preventDefault();
    var fichier = formulaire.querySelector('input[type=file]').files[0];
    var jeton = formulaire.querySelector('input[name=csrf]').value;
    var adresse = new URL(formulaire.getAttribute('action'), window.location.href);
    adresse.searchParams.set('nom', fichier.name);
    var bouton = formulaire.querySelector('button');
    bouton.disabled = true;
    bouton.textContent = 'Envoi en cours…';
    fetch(adresse, {
        method: 'POST',
        credentials: 'same-origin',
        headers: { 'Content-Type': 'application/octet-stream', 'X-CSRF-Token': jeton },
        body: fichier
    }).then(function (reponse) {
        if (reponse.redirected) {
            window.location.assign(reponse.url);
            return;
        }
        return reponse.text().then(function (texte) {
            document.open();
            document.write(texte);
            document.close();
        });
    }).catch(function () {
        bouton.disabled = false;
        bouton.textContent = 'Échec de l\u2019envoi : réessayer';
    });
});
