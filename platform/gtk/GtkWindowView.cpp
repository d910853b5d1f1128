// GtkWindowView: the window and its layout, building and placing controls,
// their text, visibility and accessible names, focus and Tab order, and the
// user's input. The look of controls is in GtkControlLook.cpp, list
// controls in GtkListControl.cpp, key mapping in GtkKeys.cpp.

#include "platform/gtk/GtkWindowView.h"

#include "platform/AccessibleNaming.h"
#include "platform/GObjectPtr.h"
#include "platform/KeyCode.h"
#include "platform/MessageBoxLayout.h"
#include "platform/gtk/GtkControlLook.h"
#include "platform/gtk/GtkKeys.h"
#include "platform/gtk/GtkWindowViewItem.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

namespace tvrn2 {

namespace {
// A process-wide list of the live views, ordered by when each last gained focus. The constructor
// appends a view, the destructor removes it, and onWindowFocus moves a view to the back whenever
// its toplevel gains focus, so the back of the list is the view focused most recently.
std::vector<GtkWindowView*>& views()
{
    static std::vector<GtkWindowView*> list;
    return list;
}
} // namespace

// The form style is installed before any widget is built. The view joins the list only after build
// has created and shown its toplevel, which active() then queries.
GtkWindowView::GtkWindowView(Window& window)
    : m_window(window)
{
    installFormStyle();
    build();
    views().push_back(this);
}

// The view leaves the list first, so active() cannot hand out a view that is being torn down.
// m_destroying is set before the toplevel is destroyed, so any delete, focus, set-focus or
// allocate signal raised during the destroy finds it set and does not reach the window model.
GtkWindowView::~GtkWindowView()
{
    auto& list = views();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_destroying = true;
    gtk_widget_destroy(m_toplevel);
}

// Null for a headless window, and for a window whose view is of another kind.
GtkWindowView* GtkWindowView::of(const Window& window)
{
    return dynamic_cast<GtkWindowView*>(window.view());
}

// The first listed view whose toplevel is active. When none is active, for instance while another
// program has the focus, it falls back on the one focused or built last. Null when no view exists.
GtkWindowView* GtkWindowView::active()
{
    auto& list = views();
    for (auto* view : list) {
        if (gtk_window_is_active(view->toplevel()))
            return view;
    }
    return list.empty() ? nullptr : list.back();
}

// Creates the toplevel with a GtkFixed that holds every control at pixel positions derived from
// dialog units. It wires the window signals and then mirrors the model: caption, icon, geometry,
// each control, names, visibility and finally focus. The fixed and the toplevel are shown only
// after visibility has been decided, so a control the model hides is turned off before the window
// first appears.
void GtkWindowView::build()
{
    m_toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(m_toplevel), "tvrn2-form");
    // The window's size comes from the model's rect through applyWindowGeometry, not from the
    // user.
    gtk_window_set_resizable(GTK_WINDOW(m_toplevel), FALSE);
    m_fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(m_toplevel), m_fixed);
    // Must come before any control is placed or the geometry is applied, because both convert
    // through m_units.
    m_units = unitsFor(m_fixed);

    // onDelete always returns TRUE, so GTK never destroys the window itself; the close reaches the
    // model as CloseWindow instead.
    g_signal_connect(m_toplevel, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(m_toplevel, "focus-in-event", G_CALLBACK(onWindowFocus), this);
    g_signal_connect(m_toplevel, "focus-out-event", G_CALLBACK(onWindowFocus), this);
    g_signal_connect(m_toplevel, "set-focus", G_CALLBACK(onSetFocus), this);
    g_signal_connect(m_fixed, "size-allocate", G_CALLBACK(onFixedAllocate), this);
    // Tab goes by control number, where GTK's layouts go by place. It is
    // worked out at each step from what the layout holds then, rather than
    // set once as a focus chain (deprecated besides): a hosted web view joins
    // the layout later, from outside, and is none of the window's controls.
    g_signal_connect(m_fixed, "focus", G_CALLBACK(onFixedFocus), this);
    g_signal_connect(m_toplevel, "key-press-event", G_CALLBACK(onWindowKeyPress), this);

    // The first build goes through the same windowChanged path as later changes.
    windowChanged(WindowProperty::Caption);
    windowChanged(WindowProperty::Icon);
    applyWindowGeometry();
    // Controls are built in the ascending order that controls() returns.
    for (int number : m_window.controls())
        buildControl(*m_window.control(number));
    // A prompt may be declared after the input it names.
    applyAccessibleNames();
    gtk_widget_show(m_fixed);
    // buildControl shows every widget with show_all. Here, controls that are hidden, or that lie
    // under a hidden parent, are switched off again.
    for (auto& [number, item] : m_items)
        applyVisibility(*item);
    gtk_widget_show(m_toplevel);
    // A focus of 0 means none, and GTK's default focus is then left alone.
    if (m_window.focus())
        windowChanged(WindowProperty::Focus);
}

// Lays out the upper- and lowercase alphabet in the widget's font. The pixel width goes to
// DialogUnits::averageCharWidth, and the pixel height becomes the vertical base. Every later
// conversion between pixels and dialog units uses this pair.
DialogUnits GtkWindowView::unitsFor(GtkWidget* widget)
{
    auto layout = GObjectPtr<PangoLayout>::adopt(
        gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    return { DialogUnits::averageCharWidth(width), height };
}

// A width or height of 0 or less becomes -1, which leaves that dimension to GTK's natural size. A
// position is used only when both x and y are non-negative. For example, {-1, -1, 200, 100} sizes
// the layout from the units and centres the window.
void GtkWindowView::applyWindowGeometry()
{
    const Rect& rect = m_window.rect();
    gtk_widget_set_size_request(m_fixed, rect.width > 0 ? m_units.toPixelsX(rect.width) : -1,
        rect.height > 0 ? m_units.toPixelsY(rect.height) : -1);
    if (rect.x >= 0 && rect.y >= 0)
        gtk_window_move(toplevel(), m_units.toPixelsX(rect.x), m_units.toPixelsY(rect.y));
    else
        gtk_window_set_position(toplevel(), GTK_WIN_POS_CENTER);
}

// Builds one control. `outer` is what goes into the layout, such as the scrolled window around a
// text or tree view, or the combo around its entry. `widget` is what shows the control's text and
// state. `input`, when set, is the widget whose pointer, key and focus events are connected;
// labels and images get none, so they raise no input.
void GtkWindowView::buildControl(Control& control)
{
    auto item = std::make_unique<Item>();
    item->view = this;
    item->number = control.number();
    GtkWidget* input = nullptr; // the widget whose signals carry the user's input

    switch (control.kind()) {
    case ControlKind::String:
    case ControlKind::SingleLineString:
    case ControlKind::Prompt:
        item->widget = item->outer = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(item->widget), 0.0f);
        // Only String labels may take several lines; SingleLineString and Prompt are held to one.
        gtk_label_set_single_line_mode(GTK_LABEL(item->widget), control.kind() != ControlKind::String);
        break;
    case ControlKind::Entry:
        item->widget = item->outer = input = gtk_entry_new();
        // A one-character natural width keeps the entry's own minimum small, so the size request
        // set in place decides its width.
        gtk_entry_set_width_chars(GTK_ENTRY(item->widget), 1);
        // A maxLength of 0 or less sets no limit.
        if (control.maxLength() > 0)
            gtk_entry_set_max_length(GTK_ENTRY(item->widget), control.maxLength());
        g_signal_connect(item->widget, "activate", G_CALLBACK(onActivate), item.get());
        g_signal_connect(item->widget, "changed", G_CALLBACK(onChanged), item.get());
        break;
    case ControlKind::Combo:
        // The combo's child entry serves as `widget`, so text, activate and changed handling are
        // shared with Entry. Pointer and key events are taken on the combo itself.
        item->outer = input = gtk_combo_box_text_new_with_entry();
        item->widget = gtk_bin_get_child(GTK_BIN(item->outer));
        g_signal_connect(item->widget, "activate", G_CALLBACK(onActivate), item.get());
        g_signal_connect(item->widget, "changed", G_CALLBACK(onChanged), item.get());
        break;
    case ControlKind::Text: {
        item->outer = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(item->outer), GTK_SHADOW_IN);
        item->widget = input = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(item->widget), GTK_WRAP_WORD_CHAR);
        gtk_container_add(GTK_CONTAINER(item->outer), item->widget);
        // Edits are watched on the buffer, because the text view itself has no changed signal.
        g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(item->widget)), "changed",
            G_CALLBACK(onTextBufferChanged), item.get());
        break;
    }
    case ControlKind::Button:
        item->widget = item->outer = input = gtk_button_new();
        // With use_underline set, an underscore in the label marks its mnemonic; mnemonicLabel
        // turns the model's text into that form.
        gtk_button_set_use_underline(GTK_BUTTON(item->widget), TRUE);
        g_signal_connect(item->widget, "clicked", G_CALLBACK(onClicked), item.get());
        break;
    case ControlKind::Region:
        item->widget = item->outer = input = gtk_event_box_new();
        // An event box with no window of its own, placed above its child: it draws nothing and
        // only catches the pointer for the region.
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(item->widget), FALSE);
        gtk_event_box_set_above_child(GTK_EVENT_BOX(item->widget), TRUE);
        break;
    case ControlKind::List: {
        item->outer = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(item->outer), GTK_SHADOW_IN);
        item->widget = input = gtk_tree_view_new();
        gtk_container_add(GTK_CONTAINER(item->outer), item->widget);
        g_signal_connect(item->widget, "row-activated", G_CALLBACK(onRowActivated), item.get());
        g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(item->widget)), "changed",
            G_CALLBACK(onSelectionChanged), item.get());
        break;
    }
    // The event box is both outer and input widget. The vertical `box` inside it is handed out by
    // containerWidget for content placed into the control, and embedded() treats widgets inside it
    // as not the window's own.
    case ControlKind::Container:
        item->outer = gtk_event_box_new();
        gtk_style_context_add_class(gtk_widget_get_style_context(item->outer), "tvrn2-container");
        item->widget = input = item->outer;
        item->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(item->outer), item->box);
        break;
    case ControlKind::Image:
        item->widget = item->outer = gtk_image_new();
        break;
    case ControlKind::MenuItem:
        // Menus have no place in the form; the control lives in the model only.
        return;
    }

    if (input)
        connectInput(*item, input);
    // A cursor needs the widget's GdkWindow, which exists only once the widget is realized, so the
    // cursor is applied again at that point.
    g_signal_connect_swapped(item->widget, "realize", G_CALLBACK(+[](gpointer data) {
        auto* it = static_cast<Item*>(data);
        if (it->live())
            it->view->applyCursor(*it);
    }),
        item.get());
    // The widget is put at 0,0 and place then moves it. `stored` stays valid after the move into
    // the map, because the Item lives on the heap behind its unique_ptr.
    gtk_fixed_put(GTK_FIXED(m_fixed), item->outer, 0, 0);
    auto& stored = *item;
    m_items.emplace(control.number(), std::move(item));
    place(stored);
    applyText(stored);
    applyList(stored);
    applyLook(stored);
    applyAccessibleName(stored);
    gtk_widget_show_all(stored.outer);
    // Sensitivity is set last, after show_all.
    gtk_widget_set_sensitive(stored.outer, !control.disabled());
}

// Adds the event masks the target needs to receive crossing, motion, press and key events. Every
// handler gets the Item's address, which stays fixed for as long as the item is held in m_items.
void GtkWindowView::connectInput(Item& item, GtkWidget* target)
{
    gtk_widget_add_events(target,
        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK
            | GDK_KEY_PRESS_MASK);
    g_signal_connect(target, "enter-notify-event", G_CALLBACK(onCrossing), &item);
    g_signal_connect(target, "leave-notify-event", G_CALLBACK(onCrossing), &item);
    g_signal_connect(target, "motion-notify-event", G_CALLBACK(onMotion), &item);
    g_signal_connect(target, "button-press-event", G_CALLBACK(onButtonPress), &item);
    g_signal_connect(target, "key-press-event", G_CALLBACK(onKeyPress), &item);
    g_signal_connect(target, "focus-in-event", G_CALLBACK(onFocusIn), &item);
}

// Moves the outer widget to the control's requested rect, converted to pixels; a width or height
// of 0 or less is left to GTK. For an auto-sized control, one size-allocate handler is connected,
// guarded by `measuring`. It reports each allocated size back to the model in dialog units.
void GtkWindowView::place(Item& item)
{
    const Control* control = item.control();
    if (!control)
        return;
    const Rect& rect = control->requestedRect();
    gtk_fixed_move(GTK_FIXED(m_fixed), item.outer, m_units.toPixelsX(rect.x), m_units.toPixelsY(rect.y));
    gtk_widget_set_size_request(item.outer, rect.width > 0 ? m_units.toPixelsX(rect.width) : -1,
        rect.height > 0 ? m_units.toPixelsY(rect.height) : -1);
    if ((rect.width <= 0 || rect.height <= 0) && !item.measuring) {
        // Auto-sized: report the size GTK gives it, so reading the control's
        // size answers what the user sees.
        item.measuring = true;
        g_signal_connect(item.outer, "size-allocate",
            G_CALLBACK(+[](GtkWidget*, GdkRectangle* a, gpointer data) {
                auto* it = static_cast<Item*>(data);
                if (!it->live())
                    return;
                if (auto* c = it->control())
                    c->setMeasuredSize(
                        it->view->m_units.toUnitsX(a->width), it->view->m_units.toUnitsY(a->height));
            }),
            &item);
    }
}

// m_updating is raised for the whole method, so the widgets' own changed signals are not sent back
// to the window as user input.
void GtkWindowView::applyText(Item& item)
{
    const Control* control = item.control();
    if (!control)
        return;
    m_updating = true;
    const std::string& shown = control->screenText();
    switch (control->kind()) {
    case ControlKind::Prompt:
        gtk_label_set_text_with_mnemonic(GTK_LABEL(item.widget), mnemonicLabel(shown).c_str());
        break;
    case ControlKind::String:
    case ControlKind::SingleLineString:
        gtk_label_set_text(GTK_LABEL(item.widget), shown.c_str());
        break;
    case ControlKind::Entry:
    case ControlKind::Combo:
        // Entries and text buffers are written only when they show something else, so text already
        // on screen is not replaced.
        if (shown != gtk_entry_get_text(GTK_ENTRY(item.widget)))
            gtk_entry_set_text(GTK_ENTRY(item.widget), shown.c_str());
        break;
    case ControlKind::Text: {
        auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(item.widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        GCharPtr current(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
        if (shown != current.get())
            gtk_text_buffer_set_text(buffer, shown.c_str(), -1);
        break;
    }
    case ControlKind::Button:
        gtk_button_set_label(GTK_BUTTON(item.widget), mnemonicLabel(shown).c_str());
        applyLook(item); // the button made a new label
        break;
    case ControlKind::Image:
        // An empty screen text shows the dialog-warning icon; any other text is taken as an icon
        // name.
        gtk_image_set_from_icon_name(
            GTK_IMAGE(item.widget), shown.empty() ? "dialog-warning" : shown.c_str(), GTK_ICON_SIZE_DIALOG);
        break;
    case ControlKind::Region:
    case ControlKind::List:
    case ControlKind::Container:
    case ControlKind::MenuItem:
        break;
    }
    m_updating = false;
}

// Sets the name from accessibleNaming, but only when it differs from the current one. It then
// relates the control to its label item both ways. A labelledBy number with no item, including 0,
// relates nothing.
void GtkWindowView::applyAccessibleName(Item& item)
{
    const AccessibleNaming naming = accessibleNaming(m_window, item.number);
    AtkObject* accessible = gtk_widget_get_accessible(item.widget);
    const char* current = atk_object_get_name(accessible);
    if (!current || naming.name != current)
        atk_object_set_name(accessible, naming.name.c_str());
    auto label = m_items.find(naming.labelledBy);
    if (label != m_items.end()) {
        // Already related pairs are left as they are.
        AtkObject* labelAccessible = gtk_widget_get_accessible(label->second->widget);
        atk_object_add_relationship(accessible, ATK_RELATION_LABELLED_BY, labelAccessible);
        atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, accessible);
    }
}

void GtkWindowView::applyAccessibleNames()
{
    for (auto& [number, item] : m_items)
        applyAccessibleName(*item);
}

// A control is visible only when neither it nor any ancestor is hidden. For example, control 5
// under a hidden control 3 is switched off. The walk follows parent numbers through the model,
// ends as visible at a number the model lacks, and stops after 64 levels, so a parent loop cannot
// spin forever.
void GtkWindowView::applyVisibility(Item& item)
{
    const Control* control = item.control();
    if (!control)
        return;
    bool visible = true;
    const Control* at = control;
    for (int depth = 0; at && depth < 64; ++depth) {
        if (at->hidden()) {
            visible = false;
            break;
        }
        at = at->parent() ? m_window.control(at->parent()) : nullptr;
    }
    gtk_widget_set_visible(item.outer, visible);
}

void GtkWindowView::windowChanged(WindowProperty property)
{
    switch (property) {
    case WindowProperty::Caption:
        gtk_window_set_title(toplevel(), m_window.caption().c_str());
        break;
    case WindowProperty::Icon: {
        std::string icon = m_window.icon();
        // A leading '~' is dropped. The rest is tried first as a path to a regular file, then
        // through linkedImage, then as a theme icon name. An empty icon clears the name with null.
        if (!icon.empty() && icon.front() == '~')
            icon.erase(0, 1);
        std::error_code missing;
        if (!icon.empty() && std::filesystem::is_regular_file(icon, missing)) {
            gtk_window_set_icon_from_file(toplevel(), icon.c_str(), nullptr);
        } else if (auto linked = linkedImage(icon); linked) {
            gtk_window_set_icon(toplevel(), linked.get());
        } else {
            gtk_window_set_icon_name(toplevel(), icon.empty() ? nullptr : icon.c_str());
        }
        break;
    }
    case WindowProperty::Rect:
        applyWindowGeometry();
        break;
    case WindowProperty::Font:
        // The desktop's font sets the dialog units; a font named for another
        // system would only be substituted by a look-alike.
        break;
    case WindowProperty::Focus:
        // The focus goes to the inner `widget`, such as the combo's entry. A control number with
        // no item does nothing.
        if (auto* target = widget(m_window.focus()))
            gtk_widget_grab_focus(target);
        break;
    case WindowProperty::Controls:
        // Only numbers not yet in m_items are built, so existing widgets stay untouched. Each new
        // one gets its visibility here, because buildControl shows everything.
        for (int number : m_window.controls()) {
            if (!m_items.count(number)) {
                buildControl(*m_window.control(number));
                if (auto found = m_items.find(number); found != m_items.end())
                    applyVisibility(*found->second);
            }
        }
        break;
    }
}

void GtkWindowView::controlChanged(int number, ControlProperty property)
{
    // Changes to numbers without an item, such as menu items, are ignored.
    auto found = m_items.find(number);
    if (found == m_items.end())
        return;
    Item& item = *found->second;
    switch (property) {
    case ControlProperty::Text:
    case ControlProperty::ScreenText:
        applyText(item);
        // What a text or caption reads as names it, and may name the input after it.
        if (const Control* control = item.control(); control
            && (property == ControlProperty::Text || control->kind() == ControlKind::String
                || control->kind() == ControlKind::SingleLineString
                || control->kind() == ControlKind::Prompt))
            applyAccessibleNames();
        break;
    case ControlProperty::Tooltip:
        applyLook(item);
        applyAccessibleNames();
        break;
    case ControlProperty::AccessibleName:
        applyAccessibleName(item);
        break;
    case ControlProperty::FontColour:
    case ControlProperty::FontStyle:
        applyLook(item);
        break;
    case ControlProperty::Cursor:
        applyCursor(item);
        break;
    case ControlProperty::Hidden:
    case ControlProperty::Parent:
        // Hiding or reparenting one control can change any descendant, so every item is checked
        // again.
        for (auto& [n, each] : m_items)
            applyVisibility(*each);
        break;
    case ControlProperty::Disabled:
        if (const Control* control = item.control())
            gtk_widget_set_sensitive(item.outer, !control->disabled());
        break;
    case ControlProperty::Rect:
        place(item);
        break;
    case ControlProperty::Immediate:
        break;
    case ControlProperty::List:
        // A selection the user just made comes back here; the list already shows it.
        if (!m_updating)
            applyList(item);
        break;
    }
}

void GtkWindowView::beep()
{
    gtk_widget_error_bell(m_toplevel);
}

void GtkWindowView::present()
{
    gtk_window_present(GTK_WINDOW(m_toplevel));
}

// Null for a number with no item. Only the Container case assigns `box`, which containerWidget
// returns.
GtkWidget* GtkWindowView::widget(int control) const
{
    auto found = m_items.find(control);
    return found == m_items.end() ? nullptr : found->second->widget;
}

GtkWidget* GtkWindowView::containerWidget(int control) const
{
    auto found = m_items.find(control);
    return found == m_items.end() ? nullptr : found->second->box;
}

// Uses the control's current rect rather than the requested one. An unknown number gives an empty
// rect, which contains no point.
GdkRectangle GtkWindowView::pixelRect(int number) const
{
    const Control* control = m_window.control(number);
    if (!control)
        return { 0, 0, 0, 0 };
    Rect rect = control->rect();
    return { m_units.toPixelsX(rect.x), m_units.toPixelsY(rect.y), m_units.toPixelsX(rect.width),
        m_units.toPixelsY(rect.height) };
}

// Tab order. Each item is keyed by its number. Any other child of the fixed is keyed by the first
// Container, in number order, whose pixel rect holds the child's centre; with no such container it
// gets INT_MAX and sorts last. Items are listed before the other children and the sort is stable,
// so on equal keys the container comes first and the embedded view right after it: 3, 4, web view,
// 5.
std::vector<GtkWidget*> GtkWindowView::focusChain() const
{
    std::vector<std::pair<int, GtkWidget*>> links;
    for (const auto& [number, item] : m_items)
        links.emplace_back(number, item->outer);
    // A view embedded straight into the layout (a hosted web view) stands
    // for the container control it covers; one over none comes last.
    GHandle<GList, g_list_free> children(gtk_container_get_children(GTK_CONTAINER(m_fixed)));
    for (GList* at = children.get(); at; at = at->next) {
        auto* child = static_cast<GtkWidget*>(at->data);
        bool own = std::any_of(m_items.begin(), m_items.end(),
            [child](const auto& entry) { return entry.second->outer == child; });
        if (own)
            continue;
        int x = 0;
        int y = 0;
        gtk_container_child_get(GTK_CONTAINER(m_fixed), child, "x", &x, "y", &y, nullptr);
        // The child's centre is its position in the fixed plus half its allocation. For example, x
        // = 100 with a width of 200 gives a centre of 200.
        x += gtk_widget_get_allocated_width(child) / 2;
        y += gtk_widget_get_allocated_height(child) / 2;
        int covered = std::numeric_limits<int>::max();
        for (const auto& [number, item] : m_items) {
            const Control* control = item->control();
            GdkRectangle rect = pixelRect(number);
            if (control && control->kind() == ControlKind::Container && x >= rect.x && x < rect.x + rect.width
                && y >= rect.y && y < rect.y + rect.height) {
                covered = number;
                break;
            }
        }
        links.emplace_back(covered, child);
    }
    std::stable_sort(
        links.begin(), links.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GtkWidget*> chain;
    chain.reserve(links.size());
    for (const auto& link : links)
        chain.push_back(link.second);
    return chain;
}

// True for a widget inside the layout that belongs to no item, and for one inside a Container's
// inner box. A widget within any other item, such as an entry or a button, gives false, as do null
// and widgets outside the fixed.
bool GtkWindowView::embedded(GtkWidget* widget) const
{
    if (!widget || !gtk_widget_is_ancestor(widget, m_fixed))
        return false;
    for (const auto& [number, item] : m_items) {
        if (widget == item->outer || gtk_widget_is_ancestor(widget, item->outer))
            return item->box && gtk_widget_is_ancestor(widget, item->box);
    }
    return true;
}

gboolean GtkWindowView::onDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* view = static_cast<GtkWindowView*>(data);
    if (!view->m_destroying)
        view->m_window.inputWindowEvent(Event::CloseWindow);
    return TRUE; // the window model decides whether it closes
}

gboolean GtkWindowView::onWindowFocus(GtkWidget*, GdkEventFocus* event, gpointer data)
{
    auto* view = static_cast<GtkWindowView*>(data);
    if (view->m_destroying)
        return FALSE;
    // When the window gains focus, its view moves to the back of the list, where active() falls
    // back on it. Both directions go to the model, and FALSE lets GTK go on with its own focus
    // handling.
    if (event->in) {
        auto& list = views();
        list.erase(std::remove(list.begin(), list.end(), view), list.end());
        list.push_back(view);
    }
    view->m_window.inputWindowEvent(event->in ? Event::GainFocus : Event::LoseFocus);
    return FALSE;
}

gboolean GtkWindowView::onWindowKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    // A web page takes Tab while it has the focus. When its own stops run
    // out, the engine moves the focus on through the window itself and then
    // still hands the key back unused: let through, the key would move the
    // focus a second time and pass over the control after the page.
    auto* view = static_cast<GtkWindowView*>(data);
    if (view->m_destroying
        || (event->keyval != GDK_KEY_Tab && event->keyval != GDK_KEY_ISO_Left_Tab
            && event->keyval != GDK_KEY_KP_Tab))
        return FALSE;
    // The same key event is recognised by its time, hardware keycode and modifier state. The
    // record is taken out on every Tab, so it can only match the next Tab that reaches the window.
    // The first pass of a Tab with the focus inside an embedded widget records the key and lets it
    // through. When that same key comes back, it is consumed unless the focus is still where it
    // was.
    KeyStamp key { event->time, event->hardware_keycode, event->state };
    GtkWidget* focus = gtk_window_get_focus(view->toplevel());
    std::optional<EmbeddedTab> handedOn = std::exchange(view->m_embeddedTab, std::nullopt);
    if (handedOn && handedOn->key == key)
        return focus != handedOn->focus; // where the focus has not moved yet, the key moves it
    if (view->embedded(focus))
        view->m_embeddedTab = EmbeddedTab { key, focus };
    return FALSE;
}

void GtkWindowView::onSetFocus(GtkWindow*, GtkWidget* widget, gpointer data)
{
    // A control taking the focus says so itself; the focus going anywhere
    // else in the window (an embedded browser, or nothing) leaves the control.
    auto* view = static_cast<GtkWindowView*>(data);
    if (view->m_destroying)
        return;
    // Focus on a control's widget, or on anything inside one, is reported by that control's
    // onFocusIn. Null focus, or focus elsewhere, reports 0.
    for (auto& [number, item] : view->m_items) {
        if (widget && (widget == item->outer || gtk_widget_is_ancestor(widget, item->outer)))
            return;
    }
    view->m_window.inputFocus(0);
}

void GtkWindowView::onFixedAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
    auto* view = static_cast<GtkWindowView*>(data);
    if (view->m_destroying)
        return;
    // An allocation equal to the last one recorded is dropped, so Sized is raised only when the
    // layout's size really changes.
    if (allocation->width == view->m_allocatedWidth && allocation->height == view->m_allocatedHeight)
        return;
    view->m_allocatedWidth = allocation->width;
    view->m_allocatedHeight = allocation->height;
    view->m_window.inputWindowEvent(Event::Sized);
}

gboolean GtkWindowView::onFixedFocus(GtkWidget* fixed, GtkDirectionType direction, gpointer data)
{
    auto* view = static_cast<GtkWindowView*>(data);
    // Arrow keys move by place, as GTK has it.
    if (view->m_destroying || (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD))
        return FALSE;
    // For a backward Tab the chain is reversed, so the same forward walk serves both directions.
    std::vector<GtkWidget*> chain = view->focusChain();
    if (direction == GTK_DIR_TAB_BACKWARD)
        std::reverse(chain.begin(), chain.end());
    GtkWidget* focus = gtk_window_get_focus(view->toplevel());
    // The focus found in no link (none at all, or outside the layout) starts the walk at the first
    // link. gtk_widget_child_focus fails for links that cannot take focus, such as hidden,
    // insensitive or label widgets, so those are passed over.
    auto at = std::find_if(chain.begin(), chain.end(),
        [focus](GtkWidget* link) { return focus && (focus == link || gtk_widget_is_ancestor(focus, link)); });
    if (at == chain.end()) {
        at = chain.begin();
    } else {
        // A control with stops of its own (a page's download bar) goes through them first.
        if (gtk_widget_child_focus(*at, direction))
            return TRUE;
        ++at;
    }
    for (; at != chain.end(); ++at) {
        if (gtk_widget_child_focus(*at, direction))
            return TRUE;
    }
    // Past the last control: the window starts again at the first, through
    // this handler again, and not by GTK's order of places.
    g_signal_stop_emission_by_name(fixed, "focus");
    return FALSE;
}

void GtkWindowView::onClicked(GtkButton*, gpointer data)
{
    auto* item = static_cast<Item*>(data);
    if (!item->live())
        return;
    // A mouse press recorded by onButtonPress wins; otherwise the code is the last key from
    // onKeyPress. The press is cleared once used. For example, a left click sends the button's
    // code with its modifiers, while Space clears pointerCode, so its click sends Space's code.
    int code = item->pointerCode >= 0 ? item->pointerCode : item->keyCode;
    item->pointerCode = -1;
    item->window().inputClick(item->number, code);
}

gboolean GtkWindowView::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* item = static_cast<Item*>(data);
    // Only a single press counts; double and triple clicks arrive with other event types and are
    // passed to GTK.
    if (!item->live() || event->type != GDK_BUTTON_PRESS)
        return FALSE;
    int code = buttonCode(event->button);
    // A code of 0 means the button has no code, and GTK handles it.
    if (!code)
        return FALSE;
    code |= modifierBits(event->state);
    item->pointerCode = code;
    // An alerted mouse button raises the alert event in place of its usual effect.
    return item->window().inputKey(item->number, code);
}

gboolean GtkWindowView::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* item = static_cast<Item*>(data);
    if (!item->live())
        return FALSE;
    // Keys with no code are left to GTK. A true result from inputKey consumes the key.
    int code = keyCodeOf(event);
    if (!code)
        return FALSE;
    // Clearing the pointer code here makes a click raised by this key report the key, not an
    // earlier mouse press.
    item->pointerCode = -1;
    item->keyCode = code;
    return item->window().inputKey(item->number, code);
}

void GtkWindowView::onActivate(GtkEntry*, gpointer data)
{
    auto* item = static_cast<Item*>(data);
    // Enter in an entry, or in a combo's entry, arrives as a click with the Enter code.
    if (item->live())
        item->window().inputClick(item->number, KeyCode::Enter);
}

void GtkWindowView::onChanged(GtkEditable* editable, gpointer data)
{
    auto* item = static_cast<Item*>(data);
    if (!item->live() || item->view->m_updating)
        return;
    // Combo controls reach here too, since their `widget` is the combo's GtkEntry.
    item->window().inputScreenText(item->number, gtk_entry_get_text(GTK_ENTRY(editable)));
}

void GtkWindowView::onTextBufferChanged(GtkTextBuffer* buffer, gpointer data)
{
    auto* item = static_cast<Item*>(data);
    if (!item->live() || item->view->m_updating)
        return;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    GCharPtr text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
    item->window().inputScreenText(item->number, text.get());
}

namespace {
// The pointer in dialog units from the window's client origin.
std::pair<int, int> pointerUnits(GtkWidget* fixed, const DialogUnits& units, double rootX, double rootY)
{
    // Converts root coordinates to the layout's client origin. The fixed has no GdkWindow of its
    // own, so its allocation offset within the parent window is added to that window's origin. For
    // example, an origin of 300 and a pointer at 340 give 40 pixels, which are then turned into
    // dialog units.
    int originX = 0;
    int originY = 0;
    if (auto* window = gtk_widget_get_window(fixed))
        gdk_window_get_origin(window, &originX, &originY);
    GtkAllocation allocation;
    gtk_widget_get_allocation(fixed, &allocation);
    if (!gtk_widget_get_has_window(fixed)) {
        originX += allocation.x;
        originY += allocation.y;
    }
    return { units.toUnitsX(static_cast<int>(rootX) - originX),
        units.toUnitsY(static_cast<int>(rootY) - originY) };
}
} // namespace

gboolean GtkWindowView::onCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data)
{
    auto* item = static_cast<Item*>(data);
    // Crossings into or out of the widget's own children are ignored, so moving onto the entry
    // inside a combo does not count as leaving the control.
    if (!item->live() || event->detail == GDK_NOTIFY_INFERIOR)
        return FALSE;
    auto [x, y] = pointerUnits(item->view->m_fixed, item->view->m_units, event->x_root, event->y_root);
    item->window().inputMouse(
        item->number, event->type == GDK_ENTER_NOTIFY ? Event::MouseIn : Event::MouseOut, x, y);
    return FALSE;
}

gboolean GtkWindowView::onMotion(GtkWidget*, GdkEventMotion* event, gpointer data)
{
    auto* item = static_cast<Item*>(data);
    if (!item->live())
        return FALSE;
    auto [x, y] = pointerUnits(item->view->m_fixed, item->view->m_units, event->x_root, event->y_root);
    item->window().inputMouse(item->number, Event::MouseMove, x, y);
    return FALSE;
}

gboolean GtkWindowView::onFocusIn(GtkWidget*, GdkEventFocus*, gpointer data)
{
    // The model hears of a control gaining focus from here; onSetFocus reports only focus that
    // lands on no control.
    auto* item = static_cast<Item*>(data);
    if (item->live())
        item->window().inputFocus(item->number);
    return FALSE;
}

} // namespace tvrn2
