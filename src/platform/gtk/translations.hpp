// Where the shell's catalogs are: in the folder "locale" beside the running program, which is the
// installation directory of a package (both kinds carry them there, and an update replaces them with the
// program) and the program's own folder in a build tree, where the build puts them.
#pragma once

namespace larkmoor::platform::gtk {

// Takes the user's locale from the environment and has larkmoor::tr look in the catalogs beside the program,
// in UTF-8 whatever the locale's own codeset is. A language without a catalog, or a program without the
// folder, gets the English texts. Main thread, before any text is looked up.
void use_translations();

}  // namespace larkmoor::platform::gtk
