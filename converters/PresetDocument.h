#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <string>

// The two preset documents, read and written: envelopes, checks, numbered
// output names and the writer. Written once; the console's per-file steps,
// the file-level converters and the record writers all go through here.
namespace PresetDocument
{
    // Values written into a native preset document (velkorPatch).
    struct NativeEnvelope
    {
        juce::String deviceName;     // DeviceName text
        juce::String productId;      // native-side deviceProductID
        juce::String deviceVersion;
        juce::String presetVersion;
        juce::String extension;      // with its dot, e.g. ".vzsp"
    };

    // Values written into a repatch document (JukeboxPatch).
    struct RepatchEnvelope
    {
        juce::String englishName;    // DeviceNameInEnglish text
        juce::String productId;      // repatch-side deviceProductID
        juce::String deviceVersion;
    };

    // An element-level converter: appends parameter elements to `out`,
    // reading the input root's children from `firstInput` on.
    using ElementConverter = void (*) (juce::XmlElement* out, juce::XmlElement* firstInput);

    // Whole file parsed; null when it cannot be read or is no well-formed XML.
    std::unique_ptr<juce::XmlElement> parse (const juce::File& file);

    // Root JukeboxPatch (any case), at least one child, and a direct Properties
    // child whose first attribute is exactly `repatchProductId`.
    bool isAcceptedRepatch (const juce::XmlElement& root, const juce::String& repatchProductId);

    // Root velkorPatch, any case.
    bool isNative (const juce::XmlElement& root);

    // The first of base+ext, base(1)+ext, base(2)+ext ... inside `folder` that
    // names no existing entry at this moment, or none (the default File) when
    // every name up to the highest number is taken. `baseName` is always one
    // plain name, never a path. The writers below do not rely on it: they
    // choose the name when they move the written file into place.
    juce::File numberedOutput (const juce::File& folder, const juce::String& baseName,
                               const juce::String& extension);

    // Writes the document (declaration, CR LF, two-space indentation, attribute
    // wrapping at 60) whole before it takes its name, which never replaces an
    // entry (OutputFile). Missing parent folders are made. False, with nothing
    // left behind, when `target` is taken or the file could not be created,
    // written, flushed or given its name.
    bool write (const juce::XmlElement& root, const juce::File& target);

    // The bytes write() puts in a file: exactly what the framework's writer
    // gives with its default text format, made without going through a stream.
    std::string render (const juce::XmlElement& root);

    // The same under the first numbered name that is free when the file
    // takes its name; `written` receives the chosen file.
    bool writeNumbered (const juce::XmlElement& root, const juce::File& folder,
                        const juce::String& baseName, const juce::String& extension,
                        juce::File* written = nullptr);

    // Appends a document's parameter elements to the element it is given.
    using Fill = std::function<void (juce::XmlElement*)>;

    // Writes a native document, its envelope around what `fill` appends to
    // Properties, as writeNumbered does with the envelope's extension. Every
    // element `fill` appends through writeValue is rendered at once and let
    // go: however many parameter sets the input's containers ask for, the
    // output is never held whole, as a tree or as text.
    bool writeNative (const NativeEnvelope& envelope, const Fill& fill, const juce::File& folder,
                      const juce::String& baseName, juce::File* written = nullptr);

    // The bytes writeNative would write for the same envelope and fill, kept
    // in memory instead: for a document that is read back at once and never
    // needs a file of its own.
    std::string renderNative (const NativeEnvelope& envelope, const Fill& fill);

    // The same for a repatch document, whose parameter elements go into Object.
    bool writeRepatch (const RepatchEnvelope& envelope, const Fill& fill, const juce::File& folder,
                       const juce::String& baseName, juce::File* written = nullptr);

    // The folder outputs go to: the input's folder, or the named sub-folder in it.
    juce::File outputFolder (const juce::File& input, const juce::String& subFolder);

    // One repatch file to a native preset beside it (or in the sub-folder).
    // False when the file is rejected or its output could not be written.
    bool convertRepatchFile (const juce::File& input, const juce::String& subFolder,
                             const juce::String& repatchProductId, const NativeEnvelope& envelope,
                             ElementConverter converter);

    // One native preset file to a repatch document named after `baseName` in
    // `folder`. False when the file is rejected or its output could not be written.
    bool convertNativeFile (const juce::File& input, const juce::File& folder,
                            const juce::String& baseName, const RepatchEnvelope& envelope,
                            ElementConverter converter, juce::File* written = nullptr);

    // The same, beside the input (or in the sub-folder), named after the input.
    bool convertNativeFile (const juce::File& input, const juce::String& subFolder,
                            const RepatchEnvelope& envelope, ElementConverter converter);
}
