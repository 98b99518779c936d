// The library unit: what happens when the host loads the library, the work
// behind the five entry points, and what is released when the host is done.
//
// Life of the library:
//   Loaded   Startup() ran (the host's dlopen): the lookup dialogs, the error
//            dialog and the data module exist, owned by the library's own
//            application object; the connection is closed.
//   Bound    DBSync(): the connection borrows the host's session; errors in the
//            library's windows go to F_Erro->Translate.
//   Released LibExit(): the shared objects are freed; nothing works any more.
//   Unloaded Unload() (the host's dlclose): the application object goes with
//            whatever it still owns.
#pragma once

#include <functional>
#include <string>

namespace db {
class Session;
}
namespace ui {
class Application;
}

namespace orbexfin {

// The library's own application object (not the host's); nullptr before
// Startup() and after Unload().
ui::Application* Application();

// Load-time start-up. Runs once; a second call does nothing.
void Startup();
// The error that stopped the start-up (empty when it went well). Entry points
// refuse to run after a failed start-up.
const std::string& StartupError();
// Throws when the start-up failed, or the library was released (LibExit).
void CheckAvailable();

// Binds the library's connection to the host's session and applies the
// session parameters that the host left in orbex.orbex_session.
void DBSync(db::Session* handle);
// The session-parameter rows as NAME=VALUE lines (marker "*BDE*" removed), in
// ascending n_value; the rows are deleted once the text is complete.
std::string LeParametrosSessao();

// Frees the lookup dialogs (except F_PesquisaGlobal5Report), the error dialog
// and the data module, then runs the grid pack's finalisations.
void LibExit();

// Opens the document species screen; the modal case checks the clocks first.
void ex_especie_titulo(bool modal);

// Registers the screens' compiled translations (Spanish = language 2,
// English = language 3, embedded at build time) with the catalogue the forms'
// localisation reads. Runs at start-up; a second call does nothing.
void InstallTranslations();

// Releases everything that is left (the application object and what it owns,
// and the QApplication when the start-up made it).
void Unload();

// The two clocks the modal ex_especie_titulo compares (date-times in days):
// by default DataHoraServidor() and orbex::Now(). An empty function restores
// the default.
using Clock = std::function<double()>;
void SetServerClock(Clock clock);
void SetLocalClock(Clock clock);

// The largest difference between the two clocks that still opens the screen.
constexpr double kMaxClockDifference = 0.125; // three hours

} // namespace orbexfin
