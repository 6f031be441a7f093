// Prints the accessibility tree of one application as a screen reader reaches it: through
// AT-SPI on the accessibility bus. Usage: atspi_walk PID. One line per object, indented by
// depth: role, TAB, name, TAB, description; a table also gets a line "headers:" with its
// column headers as AT-SPI gives them, a labelled control a line "labelled-by:" with its
// captions. Exit status 2 when no application of PID is registered.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string take(gchar* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\t') c = ' ';
    return text;
}

void walk(AtspiAccessible* object, int depth) {
    if (depth > 40) return;
    GError* error = nullptr;
    const std::string role = take(atspi_accessible_get_role_name(object, &error));
    g_clear_error(&error);
    const std::string name = take(atspi_accessible_get_name(object, &error));
    g_clear_error(&error);
    const std::string description = take(atspi_accessible_get_description(object, &error));
    g_clear_error(&error);
    std::printf("%*s%s\t%s\t%s\n", depth * 2, "", role.c_str(), one_line(name).c_str(), one_line(description).c_str());
    if (AtspiTable* table = atspi_accessible_get_table_iface(object)) {
        const gint columns = atspi_table_get_n_columns(table, &error);
        g_clear_error(&error);
        std::string headers;
        for (gint c = 0; c < columns; ++c) {
            if (c) headers += '|';
            if (AtspiAccessible* header = atspi_table_get_column_header(table, c, &error)) {
                headers += one_line(take(atspi_accessible_get_name(header, nullptr)));
                g_object_unref(header);
            }
            g_clear_error(&error);
        }
        std::printf("%*sheaders:\t%s\n", depth * 2 + 2, "", headers.c_str());
        g_object_unref(table);
    }
    // What names a control besides its own name: the captions that label it (a combo box's
    // name is its value).
    if (GArray* relations = atspi_accessible_get_relation_set(object, nullptr)) {
        std::string labels;
        for (guint r = 0; r < relations->len; ++r) {
            AtspiRelation* relation = g_array_index(relations, AtspiRelation*, r);
            if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY) {
                for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
                    AtspiAccessible* label = atspi_relation_get_target(relation, t);
                    if (!labels.empty()) labels += '|';
                    labels += one_line(take(atspi_accessible_get_name(label, nullptr)));
                    g_object_unref(label);
                }
            }
            g_object_unref(relation);
        }
        g_array_free(relations, TRUE);
        if (!labels.empty()) std::printf("%*slabelled-by:\t%s\n", depth * 2 + 2, "", labels.c_str());
    }
    // The rows of a table are its data, not its controls: a few are enough to see them read.
    const bool table_like = role == "table" || role == "tree table" || role == "tree";
    const gint children = atspi_accessible_get_child_count(object, &error);
    g_clear_error(&error);
    for (gint i = 0; i < children && !(table_like && i >= 24); ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
        g_clear_error(&error);
        if (!child) continue;
        walk(child, depth + 1);
        g_object_unref(child);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: atspi_walk PID\n");
        return 1;
    }
    const auto pid = static_cast<guint>(std::strtoul(argv[1], nullptr, 10));
    if (atspi_init() < 0) {
        std::fprintf(stderr, "atspi_walk: no accessibility bus\n");
        return 1;
    }
    int status = 2;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) continue;
        if (atspi_accessible_get_process_id(app, nullptr) == pid) {
            walk(app, 0);
            status = 0;
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    std::fflush(stdout);
    return status;
}
