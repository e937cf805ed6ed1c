-- SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
--
-- SPDX-License-Identifier: GPL-3.0-or-later

-- Pandoc filter for the manual's HTML, for the page as much as the screen.
--
-- 1. Lines break between words, never inside one. The PDF renderer of Debian 12 ignores
--    "word-break: keep-all" and would break "판정합니다" anywhere between two syllables, and a
--    program's name after its hyphen ("tqm5150-|station"); so every word goes into a
--    <span class="w"> (white-space: nowrap), but for a long one without Hangul (a path), which may
--    break rather than overflow its column. A word can run across marks ("**통신포트설정(S)**을",
--    "`--list-ports`로"): the marks are split at their last or first blank so that only the
--    word's own pieces share the span.
-- 2. A paragraph that leads into a picture, a table or a code block is marked class "lead", which
--    the style keeps on the page of what it introduces.
-- 3. A short table (WHOLE rows or fewer) is marked class "whole" and moves to the next page whole
--    rather than break; a longer one breaks between rows (its head repeated), so that it never
--    leaves most of a page empty.

local HANGUL = "[\234-\237][\128-\191][\128-\191]" -- UTF-8 of U+A000..U+DFFF, Hangul syllables among them
local LONGEST = 40 -- a longer word is left breakable rather than overflow its column
local LONGEST_LATIN = 30 -- the same for a word without Hangul
local WHOLE = 8

local function has_hangul(text)
  for ch in text:gmatch(HANGUL) do
    local b1, b2, b3 = ch:byte(1, 3)
    local cp = ((b1 % 16) << 12) | ((b2 % 64) << 6) | (b3 % 64)
    if cp >= 0xAC00 and cp <= 0xD7A3 then
      return true
    end
  end
  return false
end

local function is_blank(el)
  return el.t == "Space" or el.t == "SoftBreak" or el.t == "LineBreak"
end

local CONTAINERS = { Strong = true, Emph = true, Underline = true, Strikeout = true, SmallCaps = true,
                     Span = true, Link = true }

-- An element with its content cut: the same kind, attributes and target, other content.
local function with_content(el, content)
  local copy = el:clone()
  copy.content = content
  return copy
end

-- Splits an element at its last blank: what comes before it (with the blank), and the last word.
local function split_last(el)
  if CONTAINERS[el.t] then
    for i = #el.content, 1, -1 do
      if is_blank(el.content[i]) then
        local head, tail = pandoc.List(), pandoc.List()
        for j = 1, i do head:insert(el.content[j]) end
        for j = i + 1, #el.content do tail:insert(el.content[j]) end
        return with_content(el, head), with_content(el, tail)
      end
    end
  elseif el.t == "Code" then
    local head, tail = el.text:match("^(.* )(%S+)$")
    if head then
      return pandoc.Code(head, el.attr), pandoc.Code(tail, el.attr)
    end
  end
  return nil, el
end

-- Splits an element at its first blank: the first word, and what comes after it (with the blank).
local function split_first(el)
  if CONTAINERS[el.t] then
    for i = 1, #el.content do
      if is_blank(el.content[i]) then
        local head, tail = pandoc.List(), pandoc.List()
        for j = 1, i - 1 do head:insert(el.content[j]) end
        for j = i, #el.content do tail:insert(el.content[j]) end
        return with_content(el, head), with_content(el, tail)
      end
    end
  elseif el.t == "Code" then
    local head, tail = el.text:match("^(%S+)( .*)$")
    if head then
      return pandoc.Code(head, el.attr), pandoc.Code(tail, el.attr)
    end
  end
  return el, nil
end

local function has_blank(el)
  if CONTAINERS[el.t] then
    for _, inner in ipairs(el.content) do
      if is_blank(inner) then return true end
    end
  elseif el.t == "Code" then
    return el.text:find(" ") ~= nil
  end
  return false
end

local function unbreakable(el)
  return el.t == "Span" and el.classes:includes("w")
end

-- One word (the elements between two blanks) as it goes out: in a span of its own, with the parts
-- of marks that reach beyond it left outside.
local function word(group, out)
  local plain = true
  for _, el in ipairs(group) do
    if el.t == "Image" or el.t == "Note" or el.t == "RawInline" or el.t == "Math" then plain = false end
  end
  if not plain or (#group == 1 and (unbreakable(group[1]) or has_blank(group[1]))) then
    out:extend(group)
    return
  end
  local before, after = nil, nil
  local inner = pandoc.List(group)
  if #inner > 1 then
    before, inner[1] = split_last(inner[1])
    inner[#inner], after = split_first(inner[#inner])
    for i = 2, #inner - 1 do
      if has_blank(inner[i]) then
        out:extend(group) -- a mark with blanks in the middle of a word: left as it is
        return
      end
    end
  end
  local inner_text = pandoc.utils.stringify(pandoc.Span(inner))
  local too_long = has_hangul(inner_text) and #inner_text > LONGEST * 3 -- bytes: 3 a syllable
  if too_long or (not has_hangul(inner_text) and #inner_text > LONGEST_LATIN) or #inner_text <= 1 then
    out:extend(group)
    return
  end
  if before then out:insert(before) end
  out:insert(pandoc.Span(inner, pandoc.Attr("", { "w" })))
  if after then out:insert(after) end
end

local function words(inlines)
  local out, group = pandoc.List(), pandoc.List()
  for _, el in ipairs(inlines) do
    if is_blank(el) then
      if #group > 0 then word(group, out) end
      group = pandoc.List()
      out:insert(el)
    else
      group:insert(el)
    end
  end
  if #group > 0 then word(group, out) end
  return out
end

-- Smart quotes as characters, so that a quoted phrase and the particle after it form one word.
local function quotes(el)
  local open, close = "‘", "’"
  if el.quotetype == "DoubleQuote" then open, close = "“", "”" end
  local out = pandoc.List({ pandoc.Str(open) })
  out:extend(el.content)
  out:insert(pandoc.Str(close))
  return out
end

local function joined(inlines)
  -- Adjacent Str elements (a quote mark and its word) become one, so a word is one group.
  local out = pandoc.List()
  for _, el in ipairs(inlines) do
    local last = out[#out]
    if el.t == "Str" and last and last.t == "Str" then
      out[#out] = pandoc.Str(last.text .. el.text)
    else
      out:insert(el)
    end
  end
  return out
end

local function leads(blocks)
  local out = pandoc.List()
  for i, block in ipairs(blocks) do
    local next = blocks[i + 1]
    local figure = next and next.t == "Para" and #next.content == 1 and next.content[1].t == "Image"
    if block.t == "Para" and next and (figure or next.t == "Table" or next.t == "CodeBlock") and
        not (#block.content == 1 and block.content[1].t == "Image") then
      out:insert(pandoc.Div({ block }, pandoc.Attr("", { "lead" })))
    else
      out:insert(block)
    end
  end
  return out
end

local function short_table(tbl)
  local rows = 0
  for _, body in ipairs(tbl.bodies) do
    rows = rows + #body.body
  end
  if rows <= WHOLE then
    tbl.attr.classes:insert("whole")
  end
  return tbl
end

return {
  { Quoted = quotes, Table = short_table },
  { Inlines = function(inlines) return words(joined(inlines)) end },
  { Blocks = leads },
}
