/*
 * Hands the command line to RunTessark and returns its result.
 */
#include "tessark.h"

int main(int argc, char** argv) {
  return tessark::RunTessark(tessark::SystemPlatform(), argc, argv);
}
