// The end-user agreement and the picture of the installer window.

#include "InstallerWindow.h"
#include "LegalMessage.h"

// Adjacent literals join into one string, so a line break appears only where "\n" is written, and
// a piece that stops in mid-sentence must end with its own space. Section 4 says that the
// Installer may ask before it replaces a newer file, which is what
// InstallerCopyLoopControl::ResolveConflict does; keep the two in step.
const char kAgreementText[] =
    "VERDAN END-USER AGREEMENT\n"
    "\n"
    "Please read this agreement carefully before you install the Verdan system software. By clicking \"Agree\" "
    "you accept its terms. If you do not accept them, click \"Disagree\": the Installer quits and nothing is "
    "installed.\n"
    "\n"
    "1. The software. \"The software\" is the Verdan system software on this install medium: the system itself, "
    "its applications, preference programs, fonts, documentation and every file that comes with them, and any "
    "update of them that you receive.\n"
    "\n"
    "2. What you may do. You may install the software on the disks of one computer at a time and use it there. "
    "You may make one copy of the install medium to keep safe. You may move the software to another computer "
    "when you remove it from the first one.\n"
    "\n"
    "3. What you may not do. You may not rent or lend the software, nor pass it on with this agreement's rights "
    "unless the one who receives it accepts this agreement and you keep no copy.\n"
    "\n"
    "4. Your files. The Installer copies the software onto the disk you choose. Initializing a disk erases "
    "everything on it; installing onto a disk that holds an earlier system replaces that system's files and may "
    "ask before it replaces a file that is newer. Keep a copy of what you cannot do without before you begin.\n"
    "\n"
    "5. No warranty. The software is provided as it is, without any warranty, stated or implied, that it suits "
    "a purpose, that it works without interruption or without faults, or that it fits your computer. The whole "
    "risk of its quality and of what it does is yours.\n"
    "\n"
    "6. Limitation of liability. In no event is the maker of the software liable for a loss of data, of profit "
    "or of use, nor for any other damage that comes from using the software or from being unable to use it, "
    "even when told that such a damage may come.\n"
    "\n"
    "7. Ending. This agreement holds until it ends. It ends at once when you break one of its terms; you then "
    "remove every copy of the software that you have.\n"
    "\n"
    "8. The whole agreement. This is the whole agreement between you and the maker about the software. If a "
    "part of it cannot be enforced, the rest holds.\n";

// The caller provides the whole buffer: 64 columns by 95 rows by 3 bytes is 18240, row 0 first and
// no padding between rows. The size in the brackets is not enforced, since the parameter is a
// plain pointer.
void MakeInstallerPicture(uint8 pixels[18240])
{
    // A disk with its label and shutter over a sky that fades to the
    // window's grey.
    for (int y = 0; y < 95; y++) {
        for (int x = 0; x < 64; x++) {
            uint8* p = pixels + (y * 64 + x) * 3;
            // Runs from 0 in row 0 to 216 in row 94, multiplying first so that integer division
            // loses little. In row 47 it is 108, which gives b 236, g 156 and r 140; in row 94 all
            // three reach 216.
            int fade = 216 * y / 94;
            uint8 b = uint8(255 - (255 - 216) * y / 94), g = uint8(96 + (216 - 96) * fade / 216),
                  r = uint8(64 + (216 - 64) * fade / 216);
            // Both bounds are inclusive, so the disk is 48 pixels wide and 48 high. The parts
            // below overwrite the colour set before them, so their order matters.
            const bool disk = x >= 8 && x <= 55 && y >= 22 && y <= 69;
            if (disk) {
                b = 60, g = 60, r = 60;
                if (x >= 16 && x <= 47 && y >= 22 && y <= 37)
                    b = 190, g = 190, r = 190;         // shutter
                // Lies inside the shutter's rectangle and has to come after it to show.
                if (x >= 38 && x <= 43 && y >= 25 && y <= 34)
                    b = 60, g = 60, r = 60;            // its window
                if (x >= 14 && x <= 49 && y >= 44 && y <= 69)
                    b = 245, g = 245, r = 245;         // label
                // Three lines, each one pixel high, drawn last because the label would cover them.
                if (x >= 18 && x <= 45 && (y == 50 || y == 56 || y == 62))
                    b = 200, g = 80, r = 40;           // lines on it
            }
            // The bytes are stored blue first, then green, then red.
            p[0] = b, p[1] = g, p[2] = r;
        }
    }
}
