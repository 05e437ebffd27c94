// The Quenlix desktop shell: assemble, build, run.
#include <cstdlib>

#include "main/assembly.hpp"

int main() {
  fw::Builder builder;
  quenlix::assemble(builder);
  auto built = builder.build(quenlix::embedded_configuration());
  if (!built) quenlix::fail_start(built.error().description);
  // A second start has handed its command line to the running shell.
  if (built->handed_over || !built->app) return 0;
  built->app->run();
  // The last window has closed. The watcher thread and a capture still polling end with the
  // process: the application is not torn down under them.
  std::exit(0);
}
