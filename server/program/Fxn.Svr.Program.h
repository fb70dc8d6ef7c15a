// The server program fxn7svr: serves the project server over TCP to the program's data
// connection. Headless, no widgets.
//
//   fxn7svr [--config FILE] [--listen ADDRESS] [--port N] [--projects FOLDER]
//       Serves until SIGINT or SIGTERM; prints the address and port it listens on (port 0 takes
//       a free one). Listens on 127.0.0.1 unless an address is named; any other address is
//       reported as unencrypted traffic.
//   fxn7svr [--config FILE] --set-user NAME [--iterations N]
//       Adds the user or changes its password, read from the terminal (twice, not shown) or one
//       line of standard input; never from the command line.
//
// Exit codes: 0 after a clean stop or a stored user, 1 for a failure, 2 for a wrong command line.
#pragma once

namespace fxn::svr {

int RunServerProgram(int argc, char** argv);

}  // namespace fxn::svr
