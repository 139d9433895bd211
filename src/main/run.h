#pragma once

namespace kestrava {

// The application's whole start-up: facilities, managed state, dispatcher, generated context,
// the window "main", then the event loop until the application exits.
int run(int argc, char** argv);

}  // namespace kestrava
