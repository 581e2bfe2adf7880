// A DLL that is no plug-in: it lacks TORVPluginMain.
extern "C" __declspec(dllexport) int NotAnEntry() {
    return 0;
}
