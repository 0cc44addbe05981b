// Menus and frame: the menu template's entries on up to three levels, the buttons made
// from them, and the switching of pages when a menu button is pressed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class websession;

constexpr size_t menulinemax = 999;

struct menuentry {
    std::string page;  // "memory:log" for submenu entries: page "memory", view "log"
    std::string label;
    int level = 1;
    bool active = false;
    bool hidden = false;
    int parent1 = -1;
    int parent2 = -1;
    bool pressed = false;
    bool nameistooltip = false;
    std::string picture;
    std::string pressedpicture;
};

struct menulevelstyle {
    int width = 0;
    int height = 0;
    std::string picture;
    std::string overpicture;
    std::string pressedpicture;
    std::string style;
    int rowbreak = 0;
    bool hascolours = false;
    uint32_t activecolour = 0;
    uint32_t standardcolour = 0;
};

struct webmenu {
    std::vector<menuentry> entries;
    menulevelstyle levels[3];
    bool inline_ = false;
    std::string currentpage;  // page and view of the last choice

    // Reads a menu template's directives and entries.
    void parse(std::string_view text);
    // The template text of the menu buttons.
    std::string text() const;
};

// First request: frame, menu, first page object and the home page.
void loadpagestructure(websession& session);

// Event "btn_menu_" + name.
void choosemenu(websession& session, std::string_view name);

// The template of a page ("page_" + name + ".txt"; language variants for "info" and "help").
std::string pagetemplatename(const websession& session, std::string_view page);

}  // namespace velt
