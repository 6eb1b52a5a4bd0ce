// talvik: the engine's Ogg Vorbis encoder on the command line. Its arguments go to the encoder
// unchanged; only here does the encoder's status become the process's exit code.
#include "os/HeldFolder.h"
#include "sound/VorbisEncoder.h"

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    // A tool writes where its command line says, in folders the engine holds no descriptor of.
    os::AllowUnheldFolders(true);
    // Streams without -s take random serial numbers; each run draws different ones.
    std::srand(unsigned(std::time(nullptr)));
    return EncoderMain(argc, argv);
}
