// A peer: what a GTK 3 program of the program's kind pays. A window of the
// same size (1067x659) with the same menu bar and a bold 36-point "Arial"
// label on black showing the opening passage, word-wrapped and centred.
// Esc quits. It draws no passages and has no logic.
#include "passages/catalogue.h"

#include <gtk/gtk.h>

namespace {

// Returning TRUE ends the handling of the key. FALSE passes it on to the window's own handler,
// which runs after this one and serves the menu mnemonics.
gboolean onKey(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    static_cast<void>(widget);
    static_cast<void>(data);
    if (event->keyval == GDK_KEY_Escape) {
        gtk_main_quit();
        return TRUE;
    }
    return FALSE;
}

// An underscore marks the letter after it as the mnemonic, so "Pre_vious" shows as Previous and
// answers to Alt+V. The shell takes ownership of the new item.
void addItem(GtkWidget *shell, const char *label)
{
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), gtk_menu_item_new_with_mnemonic(label));
}

} // namespace

int main(int argc, char *argv[])
{
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "GTK peer");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKey), nullptr);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget *bar = gtk_menu_bar_new();
    addItem(bar, "_About");
    addItem(bar, "Pre_vious");
    addItem(bar, "_Save");
    GtkWidget *display = gtk_menu_item_new_with_label("Display");
    GtkWidget *menu = gtk_menu_new();
    addItem(menu, "Color");
    addItem(menu, "BlackWhite");
    addItem(menu, "WhiteBlack");
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(display), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), display);
    addItem(bar, "SPIN");
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);

    const std::u16string shown = sapienta::shownText(sapienta::kOpeningPassage);
    gchar *text = g_utf16_to_utf8(reinterpret_cast<const gunichar2 *>(shown.data()), static_cast<glong>(shown.size()),
                                  nullptr, nullptr, nullptr);
    GtkWidget *label = gtk_label_new(text);
    g_free(text);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    // The same size as the others: a window that cannot be resized takes its
    // contents' natural size, and a wrapping label's is as wide as its whole
    // text unless told otherwise (the window mapped 1920 wide). Its lines
    // are as wide as the window gives it.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_set_valign(label, GTK_ALIGN_START);
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css, "label { font: bold 36pt Arial; color: white; } box > label, .passage { background: black; }", -1,
        nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget *client = gtk_event_box_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(client), "passage");
    gtk_container_add(GTK_CONTAINER(client), label);
    gtk_box_pack_start(GTK_BOX(box), client, TRUE, TRUE, 0);
    gtk_widget_set_size_request(box, 1067, 659);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
