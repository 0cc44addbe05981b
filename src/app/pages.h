// The program's pages: each registers its rows in the dispatch tables (see pagedispatch.h).
// A new page adds its register function here and one line to registerpages().
#pragma once

namespace velt {

class pagetable;

void registerframe(pagetable& t);
void registerhomepage(pagetable& t);
void registertranslatepage(pagetable& t);
void registermemorypage(pagetable& t);
void registerprogrampage(pagetable& t);
void registerfirmwarepage(pagetable& t);

// Fills the tables with every page's rows (once, before the web server serves).
void registerpages(pagetable& t);

// The start-up hook that fills the program's tables and sets the web event handler.
void installpages();

}  // namespace velt
