#!/usr/bin/env python3
"""Writes the engine maps and the layer file of the emissions example.

The fuel maps follow a Willans line: the fuel power is the engine's brake
power plus its loss power (friction and pumping) over the engine's marginal
efficiency,

    fuel [g/s] = (P_brake + P_loss(n)) / (e * H_u),

see Guzzella and Sciarretta, Vehicle Propulsion Systems (Springer, 3rd ed.
2013), section 2.3 and 3.2. CO2 and SO2 follow from the fuel's carbon and
sulphur (carbon balance). Run it from this folder: python3 make_maps.py
"""

import math

MS_PER_KMH = 1 / 3.6
GRAVITY = 9.81
AIR_DENSITY = 1.2
CARBON_TO_CO2 = 44.01 / 12.011
SULPHUR_TO_SO2 = 64.07 / 32.06
SULPHUR_SHARE = 10e-6  # 10 mg/kg, European road fuels

# --- Passenger car (layer category PKW): a 1,400 kg petrol car ----------------
CAR_MASS = 1400.0          # kg, with driver
CAR_ROTATING = 1.05        # effective mass factor of wheels and drivetrain
CAR_CR = 0.012             # rolling resistance coefficient
CAR_CDA = 0.70             # m^2, drag coefficient x frontal area
CAR_DRIVELINE = 0.90
CAR_AUXILIARY = 500.0      # W, alternator and pumps
CAR_DISPLACEMENT = 0.0016  # m^3
CAR_IDLE_RPM = 800.0
CAR_EFFICIENCY = 0.38      # marginal (indicated) efficiency of a spark-ignition engine
PETROL_LHV = 43.4e3        # J/g
PETROL_CARBON = 0.866
PUMPING_MEP = 0.4e5        # Pa, throttle losses at part load


def car_engine_rpm(kmh):
    """Engine speed over road speed with a plain shift schedule."""
    return max(CAR_IDLE_RPM, min(3000.0, 1000.0 + 20.0 * kmh)) if kmh > 0 else CAR_IDLE_RPM


def car_loss_power(rpm):
    """Friction after Heywood (1988), spark-ignition engines, plus pumping."""
    k = rpm / 1000.0
    fmep = (0.97 + 0.15 * k + 0.05 * k * k) * 1e5  # Pa
    return (fmep + PUMPING_MEP) * CAR_DISPLACEMENT * rpm / 120.0  # W, four-stroke


def car_fuel(kmh, va):
    """g/s at speed kmh and speed x acceleration va (m^2/s^3), level road."""
    v = kmh * MS_PER_KMH
    wheel = CAR_MASS * GRAVITY * CAR_CR * v + 0.5 * AIR_DENSITY * CAR_CDA * v ** 3 + CAR_ROTATING * CAR_MASS * va
    brake = max(wheel, 0.0) / CAR_DRIVELINE + CAR_AUXILIARY
    return (brake + car_loss_power(car_engine_rpm(kmh))) / (CAR_EFFICIENCY * PETROL_LHV)


# --- Heavy goods vehicle (layer category SNF): a diesel truck ------------------
# The SNF map is read at relative power p (power / rated power) and relative
# engine speed n; its value times the rated power / 3600 gives g/s.
DIESEL_LHV = 42.7e3        # J/g
DIESEL_CARBON = 0.862
TRUCK_EFFICIENCY = 0.44    # marginal efficiency of a heavy-duty diesel
TRUCK_LOSS_AT_RATED = 0.11 # loss power / rated power at rated speed


def truck_fuel_per_rated_kw(p, n):
    """g/h per kW of rated power; the engine does not cut its fuel when dragged."""
    loss = TRUCK_LOSS_AT_RATED * n * (0.6 + 0.4 * n)
    return (max(p, 0.0) + loss) * 3600.0 / (TRUCK_EFFICIENCY * DIESEL_LHV / 1000.0)


def axis(first, last, step):
    count = int(round((last - first) / step)) + 1
    return [first + i * step for i in range(count)]


def fmt(x):
    text = f"{x:.4f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def write_map(name, word, columns, rows, value):
    with open(f"emission/{name}", "w") as out:
        out.write(word + " " + " ".join(fmt(c) for c in columns) + "\n")
        for r in rows:
            out.write(fmt(r) + " " + " ".join(fmt(value(r, c)) for c in columns) + "\n")


def main():
    speeds = axis(0, 150, 5)         # km/h
    powers = axis(-30, 40, 2.5)      # m^2/s^3
    mg = 1000.0                      # PKW maps hold mg/s
    write_map("car_fuel.pkw", "PKW", powers, speeds, lambda k, va: car_fuel(k, va) * mg)
    write_map("car_co2.pkw", "PKW", powers, speeds,
              lambda k, va: car_fuel(k, va) * PETROL_CARBON * CARBON_TO_CO2 * mg)
    write_map("car_so2.pkw", "PKW", powers, speeds,
              lambda k, va: car_fuel(k, va) * SULPHUR_SHARE * SULPHUR_TO_SO2 * mg)

    relative_power = axis(-0.2, 1.0, 0.05)
    relative_speed = axis(0.0, 1.0, 0.05)
    write_map("truck_fuel.snf", "SNF", relative_speed, relative_power, truck_fuel_per_rated_kw)
    write_map("truck_co2.snf", "SNF", relative_speed, relative_power,
              lambda p, n: truck_fuel_per_rated_kw(p, n) * DIESEL_CARBON * CARBON_TO_CO2)
    write_map("truck_so2.snf", "SNF", relative_speed, relative_power,
              lambda p, n: truck_fuel_per_rated_kw(p, n) * SULPHUR_SHARE * SULPHUR_TO_SO2)

    # Gear ratios: relative engine speed per km/h in each gear.
    car_rated = 6000
    car_ratios = [0.0300, 0.0170, 0.0115, 0.0085, 0.0068, 0.0058]
    truck_rated = 1900
    truck_top = 1300.0 / truck_rated / 85.0  # 1,300 rpm at 85 km/h in top gear
    truck_ratios = [truck_top * 1.28 ** (12 - g) for g in range(1, 13)]

    def layer(category, name, texts, transmission, drag, exponent, ratios, idle, rated, c0, c1, maps):
        numbers = {8: transmission, 16: drag, 17: exponent, 40: idle, 41: rated, 47: c0, 48: c1}
        for g, r in enumerate(ratios, start=1):
            numbers[18 + g] = r
        unsigned = {8, 9, 11, 12, 13, 14, 40, 41, 42, 44}
        fields = [category, name] + texts
        for column in range(8, 52):
            value = numbers.get(column, 0)
            if column in unsigned:
                fields.append(str(int(value)))
            elif column == 45:
                fields.append(f"{value:.2f}")
            else:
                fields.append(f"{value:.4f}")
        fields.append("-")  # no dynamics correction
        slots = ["-"] * 24
        for slot, file in maps.items():
            slots[slot - 1] = file
        fields += slots
        return "\t".join(fields) + "\t\n"

    with open("emission/zolvan_example.sch", "w") as out:
        out.write("ZOLVAN example layers: Willans-line fuel maps, CO2 and SO2 by carbon and sulphur balance\n")
        out.write(layer("PKW", "Petrol car 1400 kg", ["Willans", "petrol", "1.6 l", "5 kW loss", "example"],
                        1, 0.0, 0.0, car_ratios, 800, car_rated, 0.012, 0.0,
                        {3: "car_co2.pkw", 5: "car_fuel.pkw", 11: "car_so2.pkw"}))
        out.write(layer("SNF", "Diesel truck", ["Willans", "diesel", "12 gears", "rated 1900", "example"],
                        1, 1.473, 0.3, truck_ratios, 600, truck_rated, 0.006, 0.0001,
                        {3: "truck_co2.snf", 5: "truck_fuel.snf", 11: "truck_so2.snf"}))


if __name__ == "__main__":
    main()
