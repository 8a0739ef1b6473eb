// The program: the platform's arguments handed to the run, its exit code returned.
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "qorvit/run.h"

int main(int argc, char** argv) {
  platform::prepareProcess();
  return qorvit::mainEntry(platform::commandLineArguments(argc, argv), platform::realConsole(),
                           platform::realFileSystem());
}
