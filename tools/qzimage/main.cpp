// qzimage FILE: checks a firmware image for the boot media scripts. On
// success prints the flasher's argument, the checksum code (as the
// flasher's screen shows it) and the length; on a refusal says why.
#include <cstdio>
#include <cstring>

#include "platform/linux/files/host_files.h"
#include "tools/qzimage/image_check.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: qzimage FILE.QZF\n"
                    "prints the flasher's argument, the checksum code and the length, or why the\n"
                    "flasher would not take the file (exit code 1)\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: qzimage FILE.QZF\n");
        return 2;
    }
    qz::linux_host::HostFiles files;
    const qz::media::ImageCheck check = qz::media::checkImageFile(argv[1], files);
    if (check.verdict != qz::media::ImageVerdict::fit) {
        std::fprintf(stderr, "qzimage: %s: %s\n", argv[1], qz::media::verdictText(check.verdict));
        return 1;
    }
    std::printf("%s %x %u\n", check.argument, check.checksumCode, static_cast<unsigned>(check.length));
    return 0;
}
