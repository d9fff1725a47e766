// Writes the program icon as hicolor theme PNGs: RenderIcons OUTDIR SIZE...
#include "common/ProgramIcon.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: RenderIcons OUTDIR SIZE...\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        // Text that is no number gives 0, which the size test below turns away before a directory
        // is made.
        const int size = std::atoi(argv[i]);
        // Both %2 marks take the size, so 48 gives OUTDIR/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (size <= 0 || !QDir().mkpath(dir) || !orv::gui::programIconImage(size).save(dir + QStringLiteral("/orvane.png"))) {
            std::fprintf(stderr, "cannot write the %s px icon\n", argv[i]);
            // Icons already written for earlier sizes stay on disk.
            return 1;
        }
    }
    return 0;
}
