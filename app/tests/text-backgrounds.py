#!/usr/bin/env python3
"""Which text colour is drawn on which background, read from the screens' QML.

Every colour a text (Text, Label, a text field...) or a symbol (a text in the icon font)
can take is paired with the background it sits on: the colour of the nearest enclosing
element that fills itself (a Rectangle's `color`, a control's `background`), or "window"
where nothing in its file fills under it (a screen draws on the window, a card's content on
the card's tint of it, which the palette test also checks).

A colour is followed to what it can be: each branch of a choice (`phase === 2 ? a : b`),
each entry of a list indexed by a state (`colors[phase]`), the returns of a function of the
file or of a block of script bound to the colour, a property of the file (its value, and
whatever each use of the component sets it to), and the argument of the design style's
helpers (`readableOnWindow(x)` for every x above). A value no file names (a model's colour
given to `readableOnWindow`) is tried as every colour of the palette. A colour that is
still no expression of the palette and the design style fails, and so does a Text given no
colour (Qt draws it black in either appearance), so no text escapes the measure.

A text is measured as drawn: the `opacity` of the text and of every element around it in
its file, and of every use of its component in other files, multiply into its colour,
which the pair then names as `DesignStyle.withOpacity(<colour>, <opacity>)`; an opacity a
colour carries itself (`withOpacity(x, 0.6)`, `Qt.rgba(..., 0.5)`) stays in the expression
the palette test evaluates. An opacity that only hides or shows (`shown ? 1 : 0`) draws the
text at full strength or not at all; one that fades a disabled control (`enabled ? 1 : 0.5`)
is left out, as WCAG leaves disabled controls out. An opacity the check cannot read as a
number fails.

A symbol and a large text (24 px, or 19 px bold) need 3:1, not 4.5:1: their pairs name the
colour as "symbol:<colour>" and "large:<colour>". The titles of the design system's
controls that the palette test draws live in every state (the controls of its scene) are
measured there, from the drawn items: their title colour and backing follow one state, which
a text read apart from its backing would mix up.

Usage: text-backgrounds.py <app folder> [<known pairs file>]
Prints every pair as "<text colour><TAB><background>". With the file of known pairs (the one
the palette test measures; a third column there gives what a background naming a screen's own
items is measured as) it fails on a pair the file lacks, so a text put on a new background
is measured before it ships."""
import itertools
import os
import re
import sys

COLOUR = re.compile(r"^\s*color\s*:\s*(.+?)\s*$")
KNOWN = {"AppPalette", "DesignStyle", "palette", "Qt", "Math"}
# The states of a screen's own items the palette test tries both ways, and the words of the language.
STATES = {"selected", "checked", "expanded", "index", "row", "true", "false", "undefined", "null"}
# The design style's helpers whose first argument is a colour they keep readable or fade.
WRAPPERS = {"DesignStyle.readableOnWindow", "DesignStyle.symbolOnWindow", "DesignStyle.readableOn",
            "DesignStyle.withOpacity", "DesignStyle.filled", "Qt.darker", "Qt.lighter"}


def palette_names():
    """The colours of the application's palette, as its header declares them."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "design", "AppPalette.hpp")
    with open(header, encoding="utf-8") as source:
        return re.findall(r"Q_PROPERTY\(QColor (\w+) READ", source.read())


PALETTE_NAMES = palette_names()
ANY_COLOUR = [f"AppPalette.{name}" for name in PALETTE_NAMES]
CHAIN = re.compile(r"(?<![\w.\"'])([A-Za-z_]\w*(?:\.[A-Za-z_]\w*)*)")
MOST_LEAVES = 200


class Unresolved(Exception):
    """A colour the check cannot follow to the palette, with the reason."""


def too_many(leaves):
    """The leaves, or a fault where a colour can take more values than the check measures."""
    if len(leaves) > MOST_LEAVES:
        raise Unresolved(f"it can take more than {MOST_LEAVES} colours")
    return leaves


def text_like(kind):
    return kind is not None and re.search(r"(Text|Label|TextField|TextArea|TextEdit)$", kind) is not None


def statements(text):
    """The file as a stream of ("open", head), ("close", None) and ("say", statement), with
    comments dropped and an expression continued over lines joined into one statement."""
    out, buffer, i, quote = [], "", 0, None
    joined = re.sub(r"(\?|:|\(|,|\|\||&&|\[)[ \t]*\n\s*", r"\1 ", text)
    joined = re.sub(r"\n\s*(?=\?|:(?!\s*\w+\s*\{)|\|\||&&|\])", " ", joined)
    depth = 0
    while i < len(joined):
        c = joined[i]
        if quote:
            buffer += c
            if c == "\\":
                buffer += joined[i + 1:i + 2]
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            buffer += c
        elif joined.startswith("//", i):
            end = joined.find("\n", i)
            i = len(joined) if end < 0 else end
            continue
        elif joined.startswith("/*", i):
            end = joined.find("*/", i)
            i = len(joined) if end < 0 else end + 2
            continue
        elif c == "(":
            depth += 1
            buffer += c
        elif c == ")":
            depth = max(0, depth - 1)
            buffer += c
        elif depth > 0:
            buffer += " " if c == "\n" else c
        elif c == "{":
            out.append(("open", buffer.strip()))
            buffer = ""
        elif c == "}":
            if buffer.strip():
                out.append(("say", buffer.strip()))
            out.append(("close", None))
            buffer = ""
        elif c in ";\n":
            if buffer.strip():
                out.append(("say", buffer.strip()))
            buffer = ""
        else:
            buffer += c
        i += 1
    return out


NUMBER = r"\s*(\d+(?:\.\d*)?|\.\d+)\s*"
CHOICE = re.compile(r"^(.+?)\?" + NUMBER + ":" + NUMBER + "$")


def opacity_of(expression):
    """The opacity an `opacity:` expression draws a text at, or None when it cannot be read."""
    expression = expression.strip()
    if re.fullmatch(NUMBER, expression):
        return float(expression)
    choice = CHOICE.match(expression)
    if not choice:
        return None
    condition, values = choice.group(1), [float(choice.group(2)), float(choice.group(3))]
    if "enabled" in condition:
        return max(values)
    shown = [v for v in values if v > 0]
    return min(shown) if shown else 0.0


def faded_by(blocks, path, faults):
    """The product of the opacities of the blocks, an unreadable one named as a fault."""
    product = 1.0
    for block in blocks:
        for expression in block["opacity"]:
            value = opacity_of(expression)
            if value is None:
                faults.append(f"{path}: a text drawn at opacity \"{expression}\", which the palette test "
                              f"cannot compose; give the text a palette colour that reads as drawn")
                continue
            product *= value
    return product


def composed(text_colour, product):
    """The text colour as drawn at the product of the opacities around it."""
    if product >= 1.0 or product <= 0.0:
        return text_colour
    return f"DesignStyle.withOpacity({text_colour}, {round(product, 3):g})"


def fill_around(stack):
    for outer in reversed(stack):
        if outer["fill"]:
            return outer["fill"]
    return None


def top_level(expression, wanted):
    """The positions of the characters of `wanted` outside brackets and strings."""
    found, depth, quote = [], 0, None
    for i, c in enumerate(expression):
        if quote:
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and c in wanted:
            found.append((i, c))
    return found


def unwrapped(expression):
    expression = expression.strip()
    while expression.startswith("(") and expression.endswith(")"):
        depth = 0
        for i, c in enumerate(expression):
            depth += c == "("
            depth -= c == ")"
            if depth == 0 and i < len(expression) - 1:
                return expression
        expression = expression[1:-1].strip()
    return expression


def split_choice(expression):
    """(condition, then, otherwise) of a choice at the top of the expression, or None."""
    marks = top_level(expression, "?:")
    nested = 0
    start = None
    for i, c in marks:
        if c == "?":
            if start is None:
                start = i
            else:
                nested += 1
        elif start is not None:
            if nested == 0:
                return expression[:start], expression[start + 1:i], expression[i + 1:]
            nested -= 1
    return None


def split_arguments(inner):
    cuts = [i for i, _ in top_level(inner, ",")]
    parts, last = [], 0
    for cut in cuts + [len(inner)]:
        parts.append(inner[last:cut].strip())
        last = cut + 1
    return [part for part in parts if part]


class Tree:
    """The QML files of the app, read once, and what a colour expression of one of them can be."""

    def __init__(self, app):
        self.paths = {}
        for root, dirs, files in os.walk(app):
            dirs[:] = [d for d in dirs if d != "tests"]
            for name in files:
                if name.endswith(".qml"):
                    self.paths.setdefault(name[:-4], []).append(os.path.join(root, name))
        self.components = set(self.paths)
        # Which components are a text at their root ("symbol" for a glyph): a use of one
        # that sets its colour is a text of the file that uses it. Read twice, so that a
        # component made of another text-rooted one is known too.
        self.texty = {}
        for _ in range(2):
            self.read = {path: self.read_file(path) for group in self.paths.values() for path in group}
            self.texty = {self.component_of(path): ("symbol" if file["symbol"] else "text")
                          for path, file in self.read.items() if file["texty"]}
        self.users = {}
        for path, file in self.read.items():
            for use in file["uses"]:
                self.users.setdefault(use["component"], []).append((path, use))
        self.measured_live = live_controls(app)
        self.where = {}

    def read_file(self, path):
        """The texts of a file, the uses in it of the app's own components (a type named
        after one of its QML files or an inline component of the file), its properties and
        functions. For a text: its colour (None where it keeps its component's), the fill
        under it in the file (None where nothing fills) and its blocks; for a use: the
        component, the fill around it, the blocks from the file's root to the use, the use's
        own included, and what the use sets."""
        file = {"texts": [], "uses": [], "props": {}, "functions": {}, "params": {}, "types": {}, "root": None,
                "inline": {},
                "symbol": False}
        stack = []
        with open(path, encoding="utf-8") as source:
            events = statements(source.read())
        for kind, value in events:
            if kind == "open":
                function = re.match(r"^function\s+(\w+)\s*\(([^)]*)\)", value)
                binding = re.match(r"^(?:(?:readonly|required|default)\s+)*property\s+[\w<>.]+\s+(\w+)\s*:$", value)
                head = re.search(r"(?:^|[\s:])(?:([a-zA-Z_][\w.]*)\s*:\s*)?([A-Z][\w.]*)$", value)
                block = {"type": None, "fill": None, "role": None, "opacity": [], "set": {}, "collect": None,
                         "texty": False, "symbol": False, "size": None, "bold": False, "colour": None,
                         "functions": {}, "props": {}}
                if function or binding:
                    table, name = ("functions", function.group(1)) if function else ("props", binding.group(1))
                    block["collect"] = []
                    if function:
                        file["params"][name] = [p.strip() for p in function.group(2).split(",") if p.strip()]
                    file[table].setdefault(name, []).append(block["collect"])
                    if stack:
                        stack[-1][table].setdefault(name, []).append(block["collect"])
                elif head and not value.startswith(("function", "if", "for", "else", "on")) or \
                        (head and ":" in value):
                    block["type"], block["role"] = head.group(2), head.group(1)
                    inline = re.match(r"^component\s+(\w+)\s*:", value)
                    if inline:
                        file["inline"][inline.group(1)] = block
                        block["role"] = None
                    local = file["inline"].get(block["type"])
                    used = self.texty.get(block["type"])
                    block["texty"] = text_like(block["type"]) or bool(local and local["texty"]) or bool(used)
                    block["symbol"] = bool(local and local["symbol"]) or used == "symbol"
                    if block["type"] in self.components:
                        file["uses"].append({"component": block["type"], "blocks": stack + [block]})
                    if not stack:
                        file["root"] = block
                elif re.fullmatch(r"color\s*:", value) and stack and stack[-1]["type"] is not None:
                    # A colour bound to a block of script: each value it returns.
                    block["collect"] = []
                    block["colour_of"] = stack[-1]
                elif stack and stack[-1]["collect"] is not None:
                    block["collect"] = stack[-1]["collect"]
                stack.append(block)
            elif kind == "close":
                if stack:
                    closed = stack.pop()
                    owner = closed.get("colour_of")
                    if owner is not None and closed["collect"]:
                        values = closed["collect"]
                        expression = values[0] if len(values) == 1 else "[" + ", ".join(values) + "]"
                        if owner["texty"]:
                            owner["colour"] = expression
                        elif owner["type"] == "Rectangle" or owner["role"] == "background":
                            owner["fill"] = expression
                    if closed["fill"] and closed["opacity"] and closed["type"] is not None:
                        # A fill drawn at an opacity of its own lets the surface under it through.
                        # One that fades a disabled control is left out, as for a text.
                        faded = " * ".join(f"({opacity_of(opacity)})" if "enabled" in opacity and
                                           opacity_of(opacity) is not None else f"({opacity})"
                                           for opacity in closed["opacity"])
                        closed["fill"] = f"DesignStyle.withOpacity({closed['fill']}, {faded})"
                    if closed["role"] == "background" and stack and closed["fill"]:
                        stack[-1]["fill"] = closed["fill"]
                    if closed["colour"] is not None or (closed["texty"] and closed is not file["root"]):
                        file["texts"].append((closed["colour"], stack + [closed], closed))
            else:
                if not stack:
                    continue
                block = stack[-1]
                if block["collect"] is not None and block["type"] is None:
                    returned = re.search(r"(?:^|[\s:)])return\s+(.+)$", value)
                    if returned:
                        block["collect"].append(" ".join(returned.group(1).split()))
                    continue
                declared = re.match(r"^(?:(?:readonly|required|default)\s+)*property\s+([\w<>.]+)\s+(\w+)"
                                    r"(?:\s*:\s*(.+))?$", value)
                if declared:
                    file["types"][declared.group(2)] = declared.group(1)
                    own = [" ".join(declared.group(3).split())] if declared.group(3) else []
                    file["props"].setdefault(declared.group(2), []).append(own)
                    block["props"].setdefault(declared.group(2), []).append(own)
                    continue
                if block["type"] is None:
                    continue
                if re.fullmatch(r"Accessible\.ignored\s*:\s*true", value) and block["texty"]:
                    block["symbol"] = True
                if re.fullmatch(r"font\.family\s*:\s*\"Material Icons\"", value):
                    block["symbol"] = True
                size = re.fullmatch(r"font\.pixelSize\s*:\s*(\d+)", value)
                if size:
                    block["size"] = int(size.group(1))
                if re.fullmatch(r"font\.(bold\s*:\s*true|weight\s*:\s*Font\.(Bold|ExtraBold|Black))", value):
                    block["bold"] = True
                assigned = re.match(r"^([a-z]\w*)\s*:\s*(.+)$", value)
                if assigned and assigned.group(1) not in ("id",):
                    block["set"][assigned.group(1)] = " ".join(assigned.group(2).split())
                fade = re.match(r"^\s*opacity\s*:\s*(.+?)\s*$", value)
                if fade:
                    block["opacity"].append(" ".join(fade.group(1).split()))
                    continue
                colour = COLOUR.match(value) or re.match(r"^\s*fillColor\s*:\s*(.+?)\s*$", value)
                if not colour:
                    continue
                expression = " ".join(colour.group(1).split())
                if block["type"] in ("GradientStop", "ShapePath"):
                    # A shape fills under its own items with every colour its path runs through.
                    shape = next((outer for outer in reversed(stack) if outer["type"] == "Shape"), None)
                    if shape is not None and expression not in ('"transparent"', "'transparent'"):
                        stops = shape.setdefault("stops", [])
                        stops.append(expression)
                        shape["fill"] = stops[0] if len(stops) == 1 else "[" + ", ".join(stops) + "]"
                    continue
                if block["texty"]:
                    block["colour"] = expression
                elif (block["type"] == "Rectangle" or block["role"] == "background") and \
                        expression not in ('"transparent"', "'transparent'"):
                    block["fill"] = expression
        # A control's background may be declared after its content: the fills are read once
        # the whole file is.
        file["texts"] = [(colour, fill_around(blocks[:-1]), blocks, block) for colour, blocks, block in file["texts"]]
        for use in file["uses"]:
            use["fill"] = fill_around(use["blocks"][:-1])
        root = file["root"]
        file["symbol"] = bool(root and root["texty"] and root["symbol"])
        file["texty"] = bool(root and root["texty"])
        return file

    def component_of(self, path):
        return os.path.basename(path)[:-4]

    def lookup(self, path, kind, name, scope):
        """The values of a function's returns or a property's declarations named `name`,
        from the nearest block of the scope that declares it, else from anywhere in the file."""
        for block in reversed(scope or []):
            if name in block[kind]:
                return [value for values in block[kind][name] for value in values]
        found = self.read[path][kind].get(name)
        return None if found is None else [value for values in found for value in values]

    def property_values(self, path, name, seen, scope=None):
        """Every expression, with the file it is read in, that property `name` of the file's
        component can hold: its own value and what each use sets it to."""
        if (path, name) in seen:
            return []
        seen = seen | {(path, name)}
        own = self.lookup(path, "props", name, scope)
        found = [(path, value) for value in own or []]
        for user, use in self.users.get(self.component_of(path), []):
            if name in use["blocks"][-1]["set"]:
                found.append((user, use["blocks"][-1]["set"][name]))
        if not found and own is None:
            raise Unresolved(f"\"{name}\" names no colour of the palette or the design style")
        return [(where, value, seen) for where, value in found]

    def expand(self, path, expression, seen=frozenset(), background=None, scope=None):
        """The expressions of the palette and the design style the colour can be, names
        looked up from the innermost block of `scope` outward."""
        expression = unwrapped(expression)
        choice = split_choice(expression)
        if choice and unwrapped(choice[0]) in ("true", "false"):
            return self.expand(path, choice[1] if unwrapped(choice[0]) == "true" else choice[2], seen, background,
                               scope)
        if choice and not self.evaluable(choice[0]):
            return (self.expand(path, choice[1], seen, background, scope) +
                    self.expand(path, choice[2], seen, background, scope))
        if expression.startswith("[") and expression.endswith("]"):
            leaves = []
            for element in split_arguments(expression[1:-1]):
                leaves += self.expand(path, element, seen, background, scope)
            return leaves
        indexed = re.fullmatch(r"([A-Za-z_][\w.]*)\s*\[.*\]", expression)
        if indexed:
            if indexed.group(1) == "AppPalette":
                return list(ANY_COLOUR)
            return self.expand(path, indexed.group(1), seen, background, scope)
        call = re.fullmatch(r"([A-Za-z_][\w.]*)\s*\((.*)\)", expression)
        if call and self.whole_call(expression, call.group(1)):
            name, arguments = call.group(1), split_arguments(call.group(2))
            if name in WRAPPERS and arguments:
                try:
                    firsts = self.expand(path, arguments[0], seen, background, scope)
                except Unresolved:
                    firsts = list(ANY_COLOUR)
                rest = []
                for argument in arguments[1:]:
                    try:
                        rest.append(sorted(set(self.expand(path, argument, seen, background, scope))))
                    except Unresolved:
                        if name != "DesignStyle.readableOn" or background is None:
                            raise
                        rest.append([background])
                return too_many([f"{name}({', '.join(parts)})" for parts in itertools.product(firsts, *rest)])
            function = name.split(".")[-1]
            returns = self.lookup(path, "functions", function, scope)
            if returns is not None and name.split(".")[0] not in KNOWN:
                leaves = []
                params = self.read[path]["params"].get(function, [])
                for returned in returns:
                    # The call's arguments stand for the function's parameters.
                    for param, argument in zip(params, arguments):
                        returned = re.sub(r"(?<![\w.])" + re.escape(param) + r"(?![\w])", lambda _: f"({argument})",
                                          returned)
                    leaves += self.expand(path, returned, seen, background, scope)
                if not leaves:
                    raise Unresolved(f"\"{name}\" returns no colour the check can read")
                return leaves
        return self.substituted(path, expression, seen, background, scope)

    def evaluable(self, condition):
        """Whether the palette test can evaluate a condition itself (the appearance, the
        states it tries both ways), so that the choice stays whole and follows them."""
        return not list(self.names_in(condition))

    @staticmethod
    def whole_call(expression, name):
        """Whether the expression is one call of `name`, its arguments closing at its end."""
        rest = expression[len(name):].strip()
        depth = 0
        for i, c in enumerate(rest):
            depth += c == "("
            depth -= c == ")"
            if depth == 0:
                return i == len(rest) - 1
        return False

    def substituted(self, path, expression, seen, background, scope):
        """The expression with each name of the file put in for what it can hold. A name
        holds one value at a time wherever it stands: the channels of `tint.r, tint.g,
        tint.b` are one colour's."""
        pieces, last, names, values = [], 0, [], {}
        masked = re.sub(r"\"[^\"]*\"|'[^']*'", lambda m: " " * len(m.group(0)), expression)
        for match in CHAIN.finditer(masked):
            parts = match.group(1).split(".")
            if parts[0] in KNOWN or (len(parts) == 1 and parts[0] in STATES):
                continue
            channel = ""
            if parts[-1] in ("r", "g", "b", "a") and len(parts) >= 2:
                channel, parts = "." + parts[-1], parts[:-1]
            base = ".".join(parts)
            if base not in values:
                values[base] = self.values_of(path, parts, seen, background, scope)
            pieces.append((expression[last:match.start()], base, channel))
            last = match.end()
        if not pieces:
            return [expression]
        order = sorted(values)
        leaves = []
        for picks in itertools.product(*[values[name] for name in order]):
            chosen = dict(zip(order, picks))
            leaves.append("".join(before + (f"({chosen[base]}){channel}" if channel else chosen[base])
                                  for before, base, channel in pieces) + expression[last:])
            too_many(leaves)
        return leaves

    def values_of(self, path, parts, seen, background, scope):
        """What the name `parts` (split at its dots) of the file can hold."""
        while len(parts) > 1 and parts[0] == "parent":
            parts = parts[1:]
        if len(parts) >= 2 and parts[-2] == "palette":
            return ["palette." + parts[-1]]
        owner = path
        if len(parts) > 2:
            # A property of an item of one of the app's components (a list's `modelData`
            # of a declared type): what that component's uses set it to.
            kind = self.read[path]["types"].get(parts[-2])
            if kind not in self.components:
                raise Unresolved(f"\"{'.'.join(parts)}\" names no colour of the palette or the design style")
            owner = self.paths[kind][0]
        found = []
        for where, value, inner in self.property_values(owner, parts[-1], seen, scope if owner == path else None):
            found += self.expand(where, value, inner, background, scope if where == path else None)
        return sorted(set(found))

    def colours_of(self, path, expression, block_scope, background, faults):
        if expression is None:
            return []
        try:
            return sorted(set(self.expand(path, expression, frozenset(), background, block_scope)))
        except Unresolved as missing:
            faults.append(f"{path}: a text colour \"{expression}\" the palette test cannot evaluate ({missing})")
            return []

    def scan(self, faults):
        """Every pair of the screens. A component's texts are drawn wherever the component
        is used, so each one is measured on its own (a file loaded as a screen draws on the
        window) and, besides, through every use in another file: the opacity of the use and
        of the elements around it there multiplies into the text's, and where the component
        fills nothing under the text, the fill around the use is its background. Uses of
        uses are followed to the file at the top."""
        contexts = {}

        def contexts_of(component, seen):
            if component in contexts:
                return contexts[component]
            found = {(1.0, None, None, False)}
            for user, use in self.users.get(component, []):
                outer = self.component_of(user)
                local = faded_by(use["blocks"], user, faults)
                around = contexts_of(outer, seen | {component}) if outer not in seen | {component} \
                    else {(1.0, None, None, False)}
                recoloured = "color" in use["blocks"][-1]["set"]
                for factor, fill, where, _ in around:
                    found.add((round(local * factor, 3), use["fill"] or fill, user if use["fill"] else where,
                               recoloured))
            contexts[component] = found
            return found

        found = set()
        for path, file in self.read.items():
            component = self.component_of(path)
            if component in self.measured_live:
                continue
            around = contexts_of(component, frozenset())
            for expression, fill, blocks, block in file["texts"]:
                if block["type"] in self.components and not self.read_component(block["type"])["texty"]:
                    continue
                inline = file["inline"].get(block["type"])
                if expression is None and (block["type"] == "Text" or
                                           (inline and inline["type"] == "Text" and inline["colour"] is None)):
                    if all(block is not own for own in file["inline"].values()):
                        faults.append(f"{path}: a Text without a colour, drawn in Qt's black in either "
                                      f"appearance; give it a palette colour")
                    continue
                local = faded_by(blocks, path, faults)
                kind = self.kind_of(block)
                for factor, outer, outer_path, recoloured in around:
                    # A use that sets the colour of a text-rooted component draws it in that
                    # colour, measured as a text of the using file.
                    if recoloured and block is file["root"]:
                        continue
                    if fill:
                        under, under_path, under_scope = fill, path, blocks[:-1]
                    else:
                        under, under_path, under_scope = outer, outer_path, None
                    try:
                        drawn = self.drawn(path, expression, blocks, under, under_path, under_scope, faults)
                    except Unresolved as missing:
                        faults.append(f"{path}: a text colour \"{expression}\" the palette test cannot evaluate "
                                      f"({missing})")
                        continue
                    for colour, background in drawn:
                        pair = (kind + composed(colour, local * factor), background)
                        found.add(pair)
                        self.where.setdefault(pair, set()).add(path)
        return found

    def drawn(self, path, expression, scope, under, under_path, under_scope, faults):
        """The (colour, background) pairs a text of colour `expression` on the fill `under`
        can show. A name both read in the same file (a card's colour and its tint) holds
        one value at a time, so the two follow it together."""
        if expression is None:
            return []
        if not under:
            return [(colour, "window") for colour in self.colours_of(path, expression, scope, "window", faults)]
        shared, states = [], []
        if under_path == path:
            shared = sorted(set(self.names_in(expression)) & set(self.names_in(under)))
            # An item's state read through its id in one (`cell.selected`) and bare in the
            # other (`selected`) is one state.
            states = sorted({name for name in self.names_in(expression) if name.split(".")[-1] in STATES and
                             re.search(r"(?<![\w.])" + name.split(".")[-1] + r"(?![\w])", under)})
        choices = [{}]
        for name in states:
            choices = [dict(choice, **{name: value, "=" + name.split(".")[-1]: value})
                       for choice in choices for value in ("true", "false")]
        for name in shared:
            # A state of the file's own items both depend on (`chip.selected` choosing the
            # title's colour and the fill under it) is tried both ways, in step, whatever
            # its value at the start; a colour both name takes each of its values.
            condition = r"(?<![\w.])" + re.escape(name) + r"(?![\w])[^?:()\[\]]*\?"
            if re.search(condition, expression) or re.search(condition, under):
                values = ["true", "false"]
            else:
                try:
                    values = sorted(set(self.expand(path, name, frozenset(), None, scope)))
                except Unresolved:
                    # A model's value both take (an icon and its tint of one colour): each
                    # colour of the palette, by name where a function of the file maps it.
                    call = r"\w\s*\([^()]*(?<![\w.])" + re.escape(name) + r"(?![\w])"
                    named = re.search(call, expression) or re.search(call, under)
                    values = [f'"{n}"' if named else f"AppPalette.{n}" for n in PALETTE_NAMES]
            choices = too_many([dict(choice, **{name: value}) for choice in choices for value in values])
        pairs = set()
        for choice in choices:
            text, fill = expression, under
            for name, value in choice.items():
                if name.startswith("="):
                    fill = re.sub(r"(?<![\w.])" + re.escape(name[1:]) + r"(?![\w])", lambda _: f"({value})", fill)
                    continue
                pattern = r"(?<![\w.])(?:parent\.)*" + re.escape(name) + r"(?![\w])"
                text = re.sub(pattern, lambda _: f"({value})", text)
                fill = re.sub(pattern, lambda _: f"({value})", fill)
            try:
                fills = sorted(set(self.expand(under_path, fill, frozenset(), None, under_scope)))
            except Unresolved:
                fills = [fill]
            for background in fills:
                for colour in self.colours_of(path, text, scope, background, faults):
                    pairs.add((colour, background))
        return sorted(pairs)

    @staticmethod
    def names_in(expression):
        masked = re.sub(r"\"[^\"]*\"|'[^']*'", lambda m: " " * len(m.group(0)), expression)
        for match in CHAIN.finditer(masked):
            parts = match.group(1).split(".")
            if parts[0] in KNOWN or (len(parts) == 1 and parts[0] in STATES):
                continue
            if masked[match.end():].lstrip().startswith("("):
                continue
            if parts[-1] in ("r", "g", "b", "a") and len(parts) > 1:
                parts = parts[:-1]
            while len(parts) > 1 and parts[0] == "parent":
                parts = parts[1:]
            yield ".".join(parts)

    def read_component(self, name):
        return self.read[self.paths[name][0]]

    def kind_of(self, block):
        """"symbol:" for a glyph, "large:" for large text, "" for body text."""
        used = self.read_component(block["type"]) if block["type"] in self.components else None
        if block["symbol"] or (used and used["symbol"]):
            return "symbol:"
        size = block["size"]
        if size is not None and (size >= 24 or (block["bold"] and size >= 19)):
            return "large:"
        return ""


def live_controls(app):
    """The types of the scene in which the palette test draws the design system's controls
    in every state."""
    source = os.path.join(app, "tests", "AppearanceSettingsTests.cpp")
    if not os.path.exists(source):
        return set()
    with open(source, encoding="utf-8") as tests:
        scene = re.search(r"controlScene = R\"\((.*?)\)\"", tests.read(), re.S)
    return set(re.findall(r"^\s*([A-Z]\w+)\s*\{", scene.group(1), re.M)) - {"Column", "Text"} if scene else set()


def scan(app, faults=None):
    faults = [] if faults is None else faults
    return Tree(app).scan(faults)


def main():
    app = sys.argv[1]
    faults = []
    found = scan(app, faults)
    for fault in sorted(set(faults)):
        print(fault)
    if len(sys.argv) < 3:
        for text, background in sorted(found):
            print(f"{text}\t{background}")
        return 1 if faults else 0
    with open(sys.argv[2], encoding="utf-8") as known_file:
        known = {tuple(line.split("\t")[:2]) for line in known_file.read().splitlines()
                 if line and not line.startswith("#")}
    new = sorted(found - known)
    for text, background in new:
        print(f"{text} on {background}: a text colour on a background the palette test does not measure; "
              f"add the line to {sys.argv[2]}")
    return 1 if new or faults else 0


if __name__ == "__main__":
    sys.exit(main())
