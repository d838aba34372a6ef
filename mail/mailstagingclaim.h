#pragma once

#include <QString>

// Which running instance uses the mail staging folder: several instances may run at once, but
// only one of them downloads into the folder and files from it. The first instance that asks
// holds it until its process has ended, so that one that is quitting, and still writing, keeps
// it until the last byte; the kernel lets it go however the process ends.
namespace MailStagingClaim {

// True when this process has stagingFolder to itself, taking it now when no other running
// instance holds it. The lock file lies beside the folder ("<folder>.lock").
bool claim(const QString &stagingFolder);

} // namespace MailStagingClaim
