// Anchor of libyeb; the kits' sources are added from their own folders.
extern "C" const char* yeb_library_version()
{
    return "Verdan libyeb 1";
}
