// The program's pages: each registers its rows in the dispatch tables (see pagedispatch.h).
// A new page adds its register function here and one line to registerpages().
#pragma once

#include <cstddef>
#include <string>

namespace velt {

class pagetable;

void registerframe(pagetable& t);
void registerhomepage(pagetable& t);
void registertranslatepage(pagetable& t);
void registermemorypage(pagetable& t);
void registerprogrampage(pagetable& t);
void registerfirmwarepage(pagetable& t);
void registertcpsettingspage(pagetable& t);
void registeremailsettingspage(pagetable& t);
void registeruserpasspage(pagetable& t);
void registertoolspages(pagetable& t);
void registerpanelpage(pagetable& t);
void registerfleetpage(pagetable& t);

// The console account rule: both 2 to 20 characters; an empty password keeps the current one.
constexpr size_t minaccountchars = 2;
constexpr size_t maxaccountchars = 20;
enum class accountchange { unchanged, valid, invalid };
accountchange checkaccountchange(const std::string& user, const std::string& password, const std::string& currentuser,
                                 const std::string& currentpassword);

// Fills the tables with every page's rows (once, before the web server serves).
void registerpages(pagetable& t);

// The start-up hook that fills the program's tables and sets the web event handler.
void installpages();

}  // namespace velt
