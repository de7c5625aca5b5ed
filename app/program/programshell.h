// The program's windows behind the menus every data window shares (IProgramShell of the
// window layer): the welcome screen, Read Me, System Information, About, the backup
// reminder, User Setup, Customize Work Request and Change Attachment Paths.
#pragma once

// Sets the program's IProgramShell (start-up).
void InstallProgramShell();
