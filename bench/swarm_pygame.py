#!/usr/bin/python3
"""The swarm scene (player/swarm_definition.h) drawn by pygame, headless.

pygame.sprite.LayeredDirty draws the discs onto a 640 x 480 display surface
with the tiled backdrop as its background and hands back the dirty
rectangles, which go to the window with pygame.display.update(rects) on
SDL's dummy video driver.  Bodies, pictures, order and motion follow the
scene's definition exactly, so that the window after the last frame is the
same image as the one the plug-in draws.

    swarm_pygame.py [--count N] [--warmup F] [--frames F]
                    [--collisions rect_mask|collide_mask] [--window FILE.rgb]

Prints one line of key=value fields: count, collisions, median_ms,
collision_events and, with --collisions, check_ms: the median over the timed
frames of the check's own time, taken inside each frame.
"""

import argparse
import os
import statistics
import sys
import time

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")

import pygame  # noqa: E402

VIEW_WIDTH, VIEW_HEIGHT = 640, 480
BACKDROP_SIZE = 64
SPRITE_SIZE = 32
MAX_X = VIEW_WIDTH - SPRITE_SIZE
MAX_Y = VIEW_HEIGHT - SPRITE_SIZE
WHITE = (255, 255, 255)
DISC_COLOURS = [
    (255, 0, 0),      # red
    (0, 160, 0),      # green
    (0, 0, 255),      # blue
    (255, 160, 0),    # orange
    (160, 0, 160),    # purple
    (0, 160, 160),    # teal
    (128, 128, 128),  # grey
    (0, 0, 0),        # black
]


class SwarmGenerator:
    """s <- s * 1664525 + 1013904223 (mod 2^32) from 12345; a draw is s >> 16."""

    def __init__(self):
        self.state = 12345

    def draw(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state >> 16


def draw_velocity(generator):
    speed = generator.draw() % 3 + 1
    return speed if generator.draw() % 2 == 1 else -speed


def initial_swarm(count):
    generator = SwarmGenerator()
    bodies = []
    for _ in range(count):
        x = generator.draw() % (MAX_X + 1)
        y = generator.draw() % (MAX_Y + 1)
        vx = draw_velocity(generator)
        vy = draw_velocity(generator)
        bodies.append([x, y, vx, vy])
    return bodies


def step_axis(position, velocity, limit):
    position += velocity
    if position < 0:
        return -position, -velocity
    if position > limit:
        return 2 * limit - position, -velocity
    return position, velocity


def backdrop_surface():
    surface = pygame.Surface((BACKDROP_SIZE, BACKDROP_SIZE), 0, 32)
    for v in range(BACKDROP_SIZE):
        for u in range(BACKDROP_SIZE):
            odd = ((u >> 3) ^ (v >> 3)) & 1
            surface.set_at((u, v), (4 * u, 4 * v, 160 if odd else 96))
    return surface


def disc_covers(x, y):
    dx = 2 * x - 31
    dy = 2 * y - 31
    return dx * dx + dy * dy <= 961


def disc_surface(colour):
    surface = pygame.Surface((SPRITE_SIZE, SPRITE_SIZE), 0, 32)
    for y in range(SPRITE_SIZE):
        for x in range(SPRITE_SIZE):
            surface.set_at((x, y), colour if disc_covers(x, y) else WHITE)
    surface.set_colorkey(WHITE)
    return surface


class Disc(pygame.sprite.DirtySprite):
    def __init__(self, image, mask, body):
        super().__init__()
        self.image = image
        self.mask = mask
        self.body = body
        self.rect = image.get_rect(topleft=(body[0], body[1]))
        self.dirty = 1


def build(count, display):
    tile = backdrop_surface().convert()
    background = pygame.Surface((VIEW_WIDTH, VIEW_HEIGHT), 0, display).convert()
    for y in range(0, VIEW_HEIGHT, BACKDROP_SIZE):
        for x in range(0, VIEW_WIDTH, BACKDROP_SIZE):
            background.blit(tile, (x, y))
    images = [disc_surface(colour).convert() for colour in DISC_COLOURS]
    for image in images:
        image.set_colorkey(WHITE)
    masks = [pygame.mask.from_surface(image) for image in images]
    # Added in order: LayeredDirty draws one layer in the order of addition,
    # the scene's priority order.
    sprites = pygame.sprite.LayeredDirty()
    discs = []
    for i, body in enumerate(initial_swarm(count)):
        disc = Disc(images[i % len(images)], masks[i % len(masks)], body)
        discs.append(disc)
        sprites.add(disc)
    sprites.clear(display, background)
    display.blit(background, (0, 0))
    pygame.display.update()
    return sprites, discs


def step(discs):
    for disc in discs:
        body = disc.body
        body[0], body[2] = step_axis(body[0], body[2], MAX_X)
        body[1], body[3] = step_axis(body[1], body[3], MAX_Y)
        disc.rect.topleft = (body[0], body[1])
        disc.dirty = 1


def collide_rect_then_mask(discs):
    """All pairs: Rect.collidelistall for the candidates, Mask.overlap for pixels."""
    rects = [disc.rect for disc in discs]
    events = 0
    for i, disc in enumerate(discs):
        rect = disc.rect
        mask = disc.mask
        for j in rect.collidelistall(rects):
            if j >= i:
                continue
            other = discs[j]
            if mask.overlap(other.mask, (other.rect.x - rect.x, other.rect.y - rect.y)):
                events += 1
    return events


def collide_with_collide_mask(discs):
    """All pairs through pygame.sprite.collide_mask."""
    collide = pygame.sprite.collide_mask
    events = 0
    for i, disc in enumerate(discs):
        for j in range(i):
            if collide(disc, discs[j]):
                events += 1
    return events


COLLISIONS = {
    "rect_mask": collide_rect_then_mask,
    "collide_mask": collide_with_collide_mask,
}


def run(count, warmup, frames, collisions):
    pygame.display.init()
    display = pygame.display.set_mode((VIEW_WIDTH, VIEW_HEIGHT), 0, 32)
    sprites, discs = build(count, display)
    check = COLLISIONS.get(collisions)
    times = []
    check_times = []
    events = 0
    for frame in range(warmup + frames):
        start = time.perf_counter()
        step(discs)
        check_start = time.perf_counter()
        found = check(discs) if check else 0
        check_end = time.perf_counter()
        rects = sprites.draw(display)
        pygame.display.update(rects)
        end = time.perf_counter()
        if frame >= warmup:
            times.append((end - start) * 1000.0)
            check_times.append((check_end - check_start) * 1000.0)
            events += found
    return display, times, check_times, events


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--warmup", type=int, default=30)
    parser.add_argument("--frames", type=int, default=300)
    parser.add_argument("--collisions", choices=sorted(COLLISIONS))
    parser.add_argument("--window", help="raw RGB file of the window after the last frame")
    args = parser.parse_args()
    display, times, check_times, events = run(args.count, args.warmup, args.frames,
                                              args.collisions)
    if args.window:
        with open(args.window, "wb") as out:
            out.write(pygame.image.tostring(display, "RGB"))
    check = " check_ms=%.4f" % statistics.median(check_times) if args.collisions else ""
    print("count=%d collisions=%s median_ms=%.4f collision_events=%d%s"
          % (args.count, args.collisions or "none", statistics.median(times), events, check))
    pygame.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
