// Asks before a form whose button is marked "danger" is sent.
document.addEventListener('submit', function (evenement) {
    var bouton = evenement.submitter;
    if (bouton && bouton.classList.contains('danger') && !window.confirm(bouton.textContent + ' ?')) {
        evenement.preventDefault();
    }
});
