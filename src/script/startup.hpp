#pragma once
// Start-up of the token-script engine.

namespace qel::script {

// Fills parserRegistry, operateRegistry and dealRegistry. Runs its work once
// however often it is called; call it on the start-up thread before any other
// thread uses the engine. Afterwards the registries are read without locks.
void setUpScriptEngine();

}  // namespace qel::script
