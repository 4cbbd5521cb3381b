#pragma once

#include <QString>

// `vovizude --dossier DIR --test-email`: sends the test mail of the "Test
// Email" button with the station's settings, from a shell, and prints the
// SMTP dialogue as it comes, so an integrator can check a site's mail
// settings. 0 when every recipient's message was accepted.
namespace CommandeTestEmail {

int executer(const QString& dossier);

} // namespace CommandeTestEmail
